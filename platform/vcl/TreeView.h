// TTreeView, its nodes and their list, over a QTreeWidget.
//
// A node is known to the program by its text; nodes carry no data or image here. The tree
// calls OnChange at once whenever its selected node changes to another node (by the mouse,
// the keyboard or the program), never for a re-selection of the same node, and exactly one
// node is selected at a time once one has been. Only the left button selects (a right click
// or a drag selects nothing), and closing a node that holds the selected one selects it. With
// AutoExpand a newly selected node opens and the node left closes unless it holds the new one
// (single-expand).
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>

#include "platform/vcl/Controls.h"

class QTreeWidget;
class QTreeWidgetItem;
class TTreeView;
class TTreeNode;

using TTVChangedEvent = std::function<void(TObject* Sender, TTreeNode* Node)>;

enum TSortType { stNone, stData, stText, stBoth };

class TTreeNode {
 public:
  TTreeNode(const TTreeNode&) = delete;
  TTreeNode& operator=(const TTreeNode&) = delete;

  const AnsiString& Text() const { return text_; }
  void SetText(const AnsiString& text);

  TTreeNode* Parent() const;
  int Count() const;                 // direct children
  TTreeNode* Item(int index) const;  // a direct child
  TTreeNode* getFirstChild() const;
  TTreeNode* getNextSibling() const;
  bool HasChildren() const { return Count() > 0; }
  int Level() const;  // 0 for a top-level node
  int Index() const;  // among its siblings
  TTreeView* TreeView() const { return view_; }

  bool Expanded() const;
  void SetExpanded(bool expanded);
  void Expand(bool recurse);
  void Collapse(bool recurse);
  bool Selected() const;
  void SetSelected(bool selected);

 private:
  friend class TTreeNodes;
  friend class TTreeView;
  TTreeNode(TTreeView* view, QTreeWidgetItem* item, AnsiString text)
      : view_(view), item_(item), text_(std::move(text)) {}

  TTreeView* view_;
  QTreeWidgetItem* item_;
  AnsiString text_;
};

// The nodes of one tree (TTreeView::Items). Count and Item count every node in tree order.
class TTreeNodes {
 public:
  explicit TTreeNodes(TTreeView* view) : view_(view) {}
  TTreeNodes(const TTreeNodes&) = delete;
  TTreeNodes& operator=(const TTreeNodes&) = delete;

  // A new last sibling of `sibling` (a new last top-level node when it is null).
  TTreeNode* Add(TTreeNode* sibling, const AnsiString& text);
  // A new last child of `parent` (a new last top-level node when it is null).
  TTreeNode* AddChild(TTreeNode* parent, const AnsiString& text);
  // Removes the node with its children.
  void Delete(TTreeNode* node);
  void Clear();

  int Count() const { return static_cast<int>(nodes_.size()); }
  TTreeNode* Item(int absoluteIndex) const;
  TTreeNode* operator[](int absoluteIndex) const { return Item(absoluteIndex); }
  TTreeNode* GetFirstNode() const;

  TTreeNode* NodeOf(const QTreeWidgetItem* item) const;

 private:
  TTreeNode* Insert(QTreeWidgetItem* parentItem, const AnsiString& text);
  void Forget(QTreeWidgetItem* item);

  TTreeView* view_;
  std::unordered_map<const QTreeWidgetItem*, std::unique_ptr<TTreeNode>> nodes_;
};

class TTreeView : public TWinControl {
 public:
  explicit TTreeView(TComponent* owner);
  ~TTreeView() override;

  const char* ClassName() const override { return "TTreeView"; }

  TTreeNodes* Items() { return &items_; }
  TTreeNode* Selected() const;
  void SetSelected(TTreeNode* node);

  bool AutoExpand() const { return autoExpand_; }
  void SetAutoExpand(bool on) { autoExpand_ = on; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on);
  int Indent() const { return indent_; }
  void SetIndent(int pixels);
  bool ShowLines() const { return showLines_; }
  void SetShowLines(bool on);
  bool ShowButtons() const { return showButtons_; }
  void SetShowButtons(bool on);
  bool ShowRoot() const { return showRoot_; }
  void SetShowRoot(bool on);
  bool HideSelection() const { return hideSelection_; }
  void SetHideSelection(bool on);
  TSortType SortType() const { return sortType_; }
  void SetSortType(TSortType type);

  TTVChangedEvent OnChange;

  bool SetProperty(const std::string& name, const TPropValue& value) override;
  bool SetEvent(const std::string& name, const std::any& handler) override;

  QTreeWidgetItem* ItemOf(const TTreeNode* node) const { return node ? node->item_ : nullptr; }

 protected:
  void ColorChanged() override;
  // After the selected node has changed to `node`: single-expand, then OnChange.
  virtual void Change(TTreeNode* node, TTreeNode* previous);

 private:
  friend class TTreeNodes;
  friend class TTreeNode;
  QTreeWidget* tree() const;
  void CurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void UpdatePalette();

  TTreeNodes items_;
  bool autoExpand_ = false;
  bool readOnly_ = false;
  int indent_ = 19;
  bool showLines_ = true;
  bool showButtons_ = true;
  bool showRoot_ = true;
  bool hideSelection_ = true;
  TSortType sortType_ = stNone;
  bool ending_ = false;
  bool collapsing_ = false;  // the selection moves to a node being closed
};
