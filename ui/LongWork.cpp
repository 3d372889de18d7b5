#include "ui/LongWork.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>
#include <climits>
#include <exception>
#include <thread>

namespace {

constexpr int BarSteps = 1000;
constexpr int ProgressIntervalMs = 50;

}  // namespace

LongWork::LongWork(QWidget* window, const QString& label) : window_(window), label_(label) {
  clock_.start();
  window_->installEventFilter(this);
}

LongWork::~LongWork() {
  window_->removeEventFilter(this);
  if (dialog_ != nullptr) {
    delete dialog_;
    window_->setEnabled(true);
    if (focus_) focus_->setFocus();
  }
  // The close the work held back, now that the handler is about to return.
  if (closeAsked_)
    QTimer::singleShot(0, window_, [window = QPointer<QWidget>(window_)] {
      if (window) window->close();
    });
}

bool LongWork::OnWorker(const std::function<void()>& work, const std::function<void()>& cancel) {
  if (cancelled_) return false;
  cancelWork_ = cancel;
  std::exception_ptr failure;
  bool ended = false;
  std::jthread worker([&] {  // joined also should the wait throw
    try {
      work();
    } catch (...) {
      failure = std::current_exception();
    }
    // Wakes the nested loop; `this` outlives the call, since the GUI thread joins first.
    QMetaObject::invokeMethod(
        this,
        [&] {
          ended = true;
          Wake();
        },
        Qt::QueuedConnection);
  });
  WaitUntil([&] { return ended; });
  worker.join();  // after a cancel, the work ends soon
  // The queued wake-up may still be waiting; it must not run after this frame is gone.
  QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
  cancelWork_ = nullptr;
  if (cancelled_) return false;
  if (failure) std::rethrow_exception(failure);
  return true;
}

bool LongWork::InSteps(const std::function<bool()>& step) {
  bool ended = false;
  QTimer turns;
  turns.setInterval(0);
  connect(&turns, &QTimer::timeout, this, [&] {
    if (!ended && !cancelled_) ended = step();
    if (ended) Wake();
  });
  turns.start();
  WaitUntil([&] { return ended; });
  return ended && !cancelled_;
}

// Runs the nested event loop until `ended()` or a cancel. Before the dialog shows, user
// input waits in the queue; a quit of the application counts as a cancel.
void LongWork::WaitUntil(const std::function<bool()>& ended) {
  QTimer showDialog;
  showDialog.setSingleShot(true);
  connect(&showDialog, &QTimer::timeout, this, [this] {
    ShowDialog();
    Wake();  // to take user input from now on
  });
  if (dialog_ == nullptr) showDialog.start(std::max<qint64>(0, DialogDelayMs - clock_.elapsed()));
  QTimer progress;
  progress.setInterval(ProgressIntervalMs);
  connect(&progress, &QTimer::timeout, this, &LongWork::ShowProgress);
  progress.start();

  while (!ended() && !cancelled_) {
    woken_ = false;
    loop_.exec(dialog_ != nullptr ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
    if (!woken_) {  // the application quits: no event loop runs any more
      Cancel();
      return;
    }
  }
}

void LongWork::Wake() {
  woken_ = true;
  loop_.exit();
}

void LongWork::Cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  if (cancelWork_) cancelWork_();
  Wake();
}

void LongWork::ShowDialog() {
  dialog_ = new QProgressDialog(label_, QStringLiteral("Cancel"), 0, BarSteps, window_);
  dialog_->setObjectName(QStringLiteral("ProgressDlg"));
  focus_ = window_->focusWidget();
  window_->setEnabled(false);
  dialog_->setEnabled(true);  // a window of its own, which its disabled parent leaves alone
  dialog_->setAutoReset(false);
  dialog_->setAutoClose(false);
  dialog_->setMinimumDuration(INT_MAX);  // shown here, at once, not when the dialog guesses
  connect(dialog_, &QProgressDialog::canceled, this, &LongWork::Cancel);
  connect(dialog_, &QProgressDialog::rejected, this, &LongWork::Cancel);  // Esc
  ShowProgress();
  dialog_->show();
}

void LongWork::ShowProgress() {
  if (dialog_ == nullptr || !progress_) return;
  const int value = static_cast<int>(std::clamp(progress_(), 0.0, 1.0) * BarSteps);
  if (value != dialog_->value()) dialog_->setValue(value);
}

bool LongWork::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_ && event->type() == QEvent::Close) {
    event->ignore();
    closeAsked_ = true;
    Cancel();
    return true;
  }
  return false;
}
