#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/ListWriter.h"
#include "engine/Summary.h"

class CommonWordsDialog;
class ContextWindow;
class FileDropFilter;
class GrowingPanel;
class OccurrenceStepper;
class QAction;
class QButtonGroup;
class QCheckBox;
class QFileDialog;
class QModelIndex;
class SummaryListModel;
class WholeTextDelete;

namespace quorvane {
class PhraseCounter;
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

  // A list as a Show click makes it.
  struct Listed {
    quorvane::SummaryLines lines;
    quorvane::ListStats stats;
    bool byCountForAssociation = false;  // association was chosen for a list it cannot order
  };
  void DisplaySummary(const quorvane::Tally& tally);
  void ShowSummary(const quorvane::Tally& tally, Listed listed);
  quorvane::ListChoice CurrentListChoice() const;
  Listed BuildListed(const quorvane::Tally& tally, const quorvane::ListChoice& choice,
                     const std::vector<std::string>& hidden, int64_t wordsCounted) const;
  std::vector<std::string> HiddenWords() const;
  std::optional<Listed> CountPhrases(int length);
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
  QCheckBox* SaveStatsChk = nullptr;  // in SaveDialog1
  QFileDialog* SaveTextDialog = nullptr;
  QAction* saveText_ = nullptr;
  QString loadedPath_;      // the file loaded last; none while the pane holds the introductory text
  QString lastListFolder_;  // where the last list and the last text were saved
  QString lastTextFolder_;
  GrowingPanel* growingPanel_ = nullptr;
  bool listedByCountForAssociation_ = false;
  const quorvane::Tally* listedTally_ = nullptr;  // the tally the list was made from; none while it is empty
  QAction* showInContext_ = nullptr;
  CommonWordsDialog* CommonWordsDlg = nullptr;
  QPointer<ContextWindow> ContextWnd;
  std::vector<std::string> commonWords_;
  std::unique_ptr<quorvane::PhraseCounter> counter_;
  std::unique_ptr<OccurrenceStepper> occurrenceStepper_;
  WholeTextDelete* wholeTextDelete_ = nullptr;  // finds with the delimiters of counter_
};
