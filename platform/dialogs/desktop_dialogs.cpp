#include "platform/dialogs/desktop_dialogs.h"

#include "platform/dialogs/desktop_document_share.h"
#include "platform/dialogs/desktop_file_picker.h"

namespace kobu {

void installDesktopDialogs()
{
    static DesktopFilePicker picker;
    static DesktopDocumentShare share;
    setDefaultFilePicker(&picker);
    setDefaultDocumentShare(&share);
}

} // namespace kobu
