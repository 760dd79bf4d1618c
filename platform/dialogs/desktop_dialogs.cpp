/*
 * Creates the desktop picker, share and saver once as function statics, so the pointers installed
 * as process defaults stay valid until static destruction.
 */
#include "platform/dialogs/desktop_dialogs.h"

#include "platform/dialogs/desktop_document_share.h"
#include "platform/dialogs/desktop_file_picker.h"
#include "platform/dialogs/desktop_file_saver.h"

namespace kobu {

void installDesktopDialogs()
{
    static DesktopFilePicker picker;
    static DesktopDocumentShare share;
    static DesktopFileSaver saver;
    setDefaultFilePicker(&picker);
    setDefaultFileSaver(&saver);
    setDefaultDocumentShare(&share);
}

} // namespace kobu
