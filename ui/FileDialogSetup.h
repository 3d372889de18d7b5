#pragma once
// What the window's file dialogs need beyond Qt's own.

class QFileDialog;

// Call once `dialog` has its widgets (QFileDialog::DontUseNativeDialog set):
// - Its file icons and types are found from the files' names, never from their contents.
//   Qt's own provider reads the start of every file whose name does not tell, on the GUI
//   thread: a read of /proc/kmsg waits for good, and merely opening some devices acts on them.
// - Its file list's header keeps one blank icon, where Qt's list makes a new one at every
//   paint, each of which leaves a key in the pixmap cache for good.
void SetUpFileDialog(QFileDialog* dialog);
