#pragma once
// File dialogs that know a file's type from its name alone.

class QFileDialog;

// Gives `dialog` file icons and types found from the files' names, never from their
// contents. Qt's own reads the start of every file whose name does not tell, on the GUI
// thread: a read of /proc/kmsg waits for good, and merely opening some devices acts on them.
// Call once the dialog has its widgets (QFileDialog::DontUseNativeDialog set).
void TypeFilesByName(QFileDialog* dialog);
