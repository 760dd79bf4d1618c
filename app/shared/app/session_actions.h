#pragma once

#include <QCoro/QCoroTask>

namespace kobu {

// Ends the session from anywhere in the workspace: the system theme, the
// alerts cleaned up, then the backend's sign-out. The session gate shows the
// login page when the sign-out is announced.
QCoro::Task<> signOutKobuSession();

} // namespace kobu
