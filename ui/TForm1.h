#pragma once

#include <QWidget>
#include <memory>

#include "PhraseCounter.h"

class QButtonGroup;
class QFileDialog;
class SummaryListModel;

namespace Ui {
class TForm1;
}

// The main window: the text, the delimiters, the options and the list of phrases.
// It hands the text and the delimiters to the engine and shows the lines it gets back.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // The counting state, which the window owns for its whole life.
  const PhraseCounter& Counter() const { return counter_; }

 private:
  void FormCreate();
  void WireHandlers();

  void ShowPhraseList(const QObject* Sender);
  void LoadBtnClick();
  void Memo1Change();
  void DelimsEdtChange();
  void OpenDialog1FilterSelected();

  void DisplaySummary(const Tally& tally);
  void LoadFile(const QString& path);

  std::unique_ptr<Ui::TForm1> ui_;
  QButtonGroup* sortByItems_ = nullptr;  // the items of SortByGrp, by item index
  SummaryListModel* listItems_ = nullptr;
  QFileDialog* OpenDialog1 = nullptr;
  PhraseCounter counter_;
};
