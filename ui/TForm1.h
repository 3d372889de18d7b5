#pragma once

#include <QPointer>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/PhraseCounter.h"
#include "engine/PhraseSearch.h"
#include "engine/Summary.h"
#include "ui/Occurrences.h"

class CommonWordsDialog;
class ContextWindow;
class FileDropFilter;
class GrowingPanel;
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
  const quorvane::PhraseCounter& Counter() const { return counter_; }

  // Loads `path` as if chosen in OpenDialog1, which then remembers it.
  void OpenFile(const QString& path);

 private:
  void FormCreate();
  void WireHandlers();

  void ShowPhraseList(const QObject* Sender);
  void LoadBtnClick();
  void Memo1Change();
  void DelimsEdtChange();
  void ListBox1DblClick(const QModelIndex& index);
  void FindPhraseAgain(quorvane::SearchDirection direction);
  void CopyLine();
  void CopyAll();
  void FileDrop(const QString& path);
  void ListFilterEdtChange();
  void SaveListClick();
  void SaveDialog1FilterSelected();
  void CommonWordsBtnClick();
  void ShowInContextClick();
  void ContextWndChoose(int index);

  void DisplaySummary(const quorvane::Tally& tally);
  void ShowSummary(const quorvane::Tally& tally, quorvane::SummaryLines lines);
  quorvane::SortOrder CurrentSortOrder() const;
  std::vector<std::string> HiddenWords() const;
  std::optional<quorvane::SummaryLines> CountPhrases(const quorvane::Tally* tally);
  void LoadFile(const QString& path);
  void AddListActions();
  void SelectOccurrence(quorvane::SearchDirection direction);
  void LayOutForGrowth();
  void AddSaveDialog();
  void ClearList();
  void ApplyListFilter();
  void UpdateListInfo();
  void FindOccurrencesOnce();
  void SelectFound(size_t index);
  void ForgetOccurrences();
  void UpdateHighlights();

  std::unique_ptr<Ui::TForm1> ui_;
  QButtonGroup* sortByItems_ = nullptr;  // the items of SortByGrp, by item index
  SummaryListModel* listItems_ = nullptr;
  QFileDialog* OpenDialog1 = nullptr;
  FileDropFilter* fileDrops_ = nullptr;
  QAction* copyLine_ = nullptr;
  QAction* copyAll_ = nullptr;
  QAction* saveList_ = nullptr;
  QFileDialog* SaveDialog1 = nullptr;
  GrowingPanel* growingPanel_ = nullptr;
  const quorvane::Tally* listedTally_ = nullptr;  // the tally the list was made from; none while it is empty
  QAction* showInContext_ = nullptr;
  CommonWordsDialog* CommonWordsDlg = nullptr;
  QPointer<ContextWindow> ContextWnd;
  std::vector<std::string> commonWords_;
  QString foundPhrase_;  // the phrase a double-click or Enter on the list looked for last
  // Every occurrence of foundPhrase_, kept until the text changes, and the one selected.
  std::vector<Occurrence> occurrences_;
  bool occurrencesFound_ = false;
  std::optional<size_t> foundIndex_;
  std::array<int, 3> highlighted_{-1, -1, -1};  // the visible range and occurrence last highlighted
  quorvane::PhraseCounter counter_;
};
