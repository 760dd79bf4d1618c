#pragma once

#include <QStringList>

namespace kobu {

// Readies the process before the UI starts and tidies up once it has ended.
// On Windows: the parent's console (or a new one under a debugger), DPI
// awareness and COM. Construct it before the QApplication.
class HostProcess {
public:
    HostProcess(int argc, char** argv);
    ~HostProcess();
    HostProcess(const HostProcess&) = delete;
    HostProcess& operator=(const HostProcess&) = delete;

    // The program's arguments after its name, in order, as the application
    // receives them.
    const QStringList& arguments() const { return m_arguments; }

private:
    QStringList m_arguments;
};

// argv after the program name, each read as UTF-8; one that is not valid
// UTF-8 becomes an empty string rather than a different text.
QStringList argumentsAfterProgramName(int argc, const char* const* argv);

} // namespace kobu
