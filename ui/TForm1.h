#pragma once

#include <QWidget>
#include <memory>

#include "PhraseCounter.h"
#include "PhraseSearch.h"

class FileDropFilter;
class QAction;
class QButtonGroup;
class QFileDialog;
class QModelIndex;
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

  // Loads `path` as if chosen in OpenDialog1, which then remembers it.
  void OpenFile(const QString& path);

 private:
  void FormCreate();
  void WireHandlers();

  void ShowPhraseList(const QObject* Sender);
  void LoadBtnClick();
  void Memo1Change();
  void DelimsEdtChange();
  void OpenDialog1FilterSelected();
  void ListBox1DblClick(const QModelIndex& index);
  void FindPhraseAgain(SearchDirection direction);
  void CopyLine();
  void CopyAll();
  void FileDrop(const QString& path);

  void DisplaySummary(const Tally& tally);
  void LoadFile(const QString& path);
  void AddListActions();
  void SelectOccurrence(SearchDirection direction);

  std::unique_ptr<Ui::TForm1> ui_;
  QButtonGroup* sortByItems_ = nullptr;  // the items of SortByGrp, by item index
  SummaryListModel* listItems_ = nullptr;
  QFileDialog* OpenDialog1 = nullptr;
  FileDropFilter* fileDrops_ = nullptr;
  QAction* copyLine_ = nullptr;
  QAction* copyAll_ = nullptr;
  QString foundPhrase_;  // the phrase a double-click or Enter on the list looked for last
  PhraseCounter counter_;
};
