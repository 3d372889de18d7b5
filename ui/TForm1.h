#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CommonWordsDialog;
class ContextWindow;
class FileDropFilter;
class GrowingPanel;
class OccurrenceStepper;
class QAction;
class QButtonGroup;
class QFileDialog;
class QModelIndex;
class SummaryListModel;
class WholeTextDelete;

namespace quorvane {
class PhraseCounter;
class SummaryLines;
class Tally;
enum class SortOrder;
}  // namespace quorvane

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
  const quorvane::PhraseCounter& Counter() const { return *counter_; }

  // Loads `path` as if chosen in OpenDialog1, which then remembers it.
  void OpenFile(const QString& path);

 private:
  void FormCreate();
  void WireHandlers();
  void WireListOptions();

  void ShowPhraseList(const QObject* Sender);
  void LoadBtnClick();
  void Memo1Change();
  void DelimsEdtChange();
  void ListOptionChange();
  void OpenDialog1FilterSelected();
  void ListBox1DblClick(const QModelIndex& index);
  void CopyLine();
  void CopyAll();
  void FileDrop(const QString& path);
  void ListFilterEdtChange();
  void SaveListClick();
  void SaveTextClick();
  void Memo1ContextMenu(const QPoint& at);
  void Memo1ModificationChanged();
  void CommonWordsBtnClick();
  void ShowInContextClick();
  void ContextWndChoose(int index);

  void DisplaySummary(const quorvane::Tally& tally);
  void ShowSummary(const quorvane::Tally& tally, quorvane::SummaryLines lines);
  quorvane::SortOrder CurrentSortOrder() const;
  std::vector<std::string> HiddenWords() const;
  std::optional<quorvane::SummaryLines> CountPhrases(int length);
  void LoadFile(const QString& path);
  void AddListActions();
  QString PhraseOfRow(const QModelIndex& index) const;
  void LayOutForGrowth();
  void AddSaveDialogs();
  void WireSaveText();
  void OpenInSaveFolder(QFileDialog* dialog, const QString& lastSaveFolder) const;
  bool MayDiscardEdits(const QString& question);
  void ShowLoadedFileInTitle();
  void ClearList();
  void ApplyListFilter();
  void UpdateListInfo();
  QString StaleNote() const;
  void UpdateListActions();

  std::unique_ptr<Ui::TForm1> ui_;
  QButtonGroup* sortByItems_ = nullptr;  // the items of SortByGrp, by item index
  SummaryListModel* listItems_ = nullptr;
  QFileDialog* OpenDialog1 = nullptr;
  FileDropFilter* fileDrops_ = nullptr;
  QAction* copyLine_ = nullptr;
  QAction* copyAll_ = nullptr;
  QAction* saveList_ = nullptr;
  QFileDialog* SaveDialog1 = nullptr;
  QFileDialog* SaveTextDialog = nullptr;
  QAction* saveText_ = nullptr;
  QString loadedPath_;      // the file loaded last; none while the pane holds the introductory text
  QString lastListFolder_;  // where the last list and the last text were saved
  QString lastTextFolder_;
  GrowingPanel* growingPanel_ = nullptr;
  const quorvane::Tally* listedTally_ = nullptr;  // the tally the list was made from; none while it is empty
  QAction* showInContext_ = nullptr;
  CommonWordsDialog* CommonWordsDlg = nullptr;
  QPointer<ContextWindow> ContextWnd;
  std::vector<std::string> commonWords_;
  std::unique_ptr<quorvane::PhraseCounter> counter_;
  std::unique_ptr<OccurrenceStepper> occurrenceStepper_;
  WholeTextDelete* wholeTextDelete_ = nullptr;  // finds with the delimiters of counter_
};
