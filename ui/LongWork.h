#pragma once
// Long work without a frozen window. The work runs on a worker thread, or on the GUI thread
// in short steps, while the handler that started it waits in a nested event loop, so the
// handler returns only when the work has ended, and the window repaints meanwhile. Until the
// progress dialog shows, the nested loop takes no user input; then the window's controls and
// shortcuts are off until the work ends. The dialog is not modal: a modal one would make Qt
// drop the close request of the window's title bar, which must cancel the work.

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QProgressDialog;

class LongWork : public QObject {
  Q_OBJECT

 public:
  // How long the work runs before the progress dialog shows; tests shorten it, so that
  // short work shows the dialog too.
  static inline int DialogDelayMs = 300;

  // Work on behalf of `window`; `label` is the progress dialog's text.
  LongWork(QWidget* window, const QString& label);
  ~LongWork() override;
  LongWork(const LongWork&) = delete;
  LongWork& operator=(const LongWork&) = delete;

  // The share of the work done, 0 to 1, read on the GUI thread for the dialog's bar.
  void SetProgress(std::function<double()> progress) { progress_ = std::move(progress); }

  // Runs `work` on a worker thread and waits until it has ended. `cancel`, called on the GUI
  // thread, asks the work to end soon. Returns false when the user cancelled; otherwise
  // rethrows, here, whatever `work` threw.
  [[nodiscard]] bool OnWorker(const std::function<void()>& work, const std::function<void()>& cancel);

  // Calls `step` on the GUI thread, once each turn of the event loop, until it returns true.
  // Returns false when the user cancelled first.
  [[nodiscard]] bool InSteps(const std::function<bool()>& step);

 protected:
  // Closing the window cancels the work; the window closes once the handler has returned.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void WaitUntil(const std::function<bool()>& ended);
  void Wake();
  void Cancel();
  void ShowDialog();
  void ShowProgress();

  QWidget* window_;
  QString label_;
  QProgressDialog* dialog_ = nullptr;
  QPointer<QWidget> focus_;  // the window's focus before its controls were turned off
  QElapsedTimer clock_;
  QEventLoop loop_;
  bool woken_ = false;
  bool cancelled_ = false;
  bool closeAsked_ = false;
  std::function<double()> progress_;
  std::function<void()> cancelWork_;
};
