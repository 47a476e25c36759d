/*
 * Keeps a tree of text nodes in step with a QTreeWidget. The map in TTreeNodes owns one TTreeNode
 * for each Qt item; questions about structure go to the Qt item, and NodeOf leads back to the
 * node. A new selection travels from Qt's currentItemChanged through CurrentChanged to Change,
 * which opens and closes nodes and then calls OnChange. The local TreeWidget holds the input rules
 * and the drawing, with its flags copied from the view. Nodes hold raw item pointers, so an item
 * and its map entry must go together.
 */
#include "platform/vcl/TreeView.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "platform/rtl/Exceptions.h"
#include "platform/vcl/LayoutValues.h"

namespace {

QString ToQ(const AnsiString& s) { return QString::fromStdString(s.ToUtf8()); }

// The tree's widget: one column, no header, one selected row that always is the current
// one, and the classic look of dotted lines and boxed +/- buttons.
class TreeWidget : public QTreeWidget {
 public:
  TreeWidget() {
    setColumnCount(1);
    setHeaderHidden(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Lets Qt measure one row instead of all of them, which holds only while the rows share one
    // height.
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setIndentation(19);
  }

  bool showLines = true;
  bool showButtons = true;
  bool hideSelection = true;

  // Highlight only while focused when hideSelection is on.
  void UpdateSelectionLook() {
    // The normal highlight colours come from the application, because the widget's own palette may
    // already hold the hiding ones. Hiding paints the selected row in the plain background and
    // text colours; the selection itself stays.
    const QPalette app = QApplication::palette(this);
    QPalette pal = palette();
    const bool hidden = hideSelection && !hasFocus();
    for (auto group : {QPalette::Active, QPalette::Inactive}) {
      pal.setColor(
          group, QPalette::Highlight,
          hidden ? pal.color(group, QPalette::Base) : app.color(group, QPalette::Highlight));
      pal.setColor(
          group, QPalette::HighlightedText,
          hidden ? pal.color(group, QPalette::Text) : app.color(group, QPalette::HighlightedText));
    }
    setPalette(pal);
  }

 protected:
  // A click or key never deselects the one selected node (Qt's single selection lets
  // Ctrl+click do that) and never selects nothing.
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override {
    if (!index.isValid()) return QItemSelectionModel::NoUpdate;
    // The press has already chosen the node, and by the release the mouse may be over another row.
    if (event && event->type() == QEvent::MouseButtonRelease) return QItemSelectionModel::NoUpdate;
    return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
  }

  // Only the left button selects: a right click leaves the selection (no RightClickSelect),
  // and moving with a button held selects nothing on the way.
  void mousePressEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) {
      // Returning before the base handler leaves the current row, and with it the selection, where
      // it was; the click still brings the focus.
      setFocus(Qt::MouseFocusReason);
      e->accept();
      return;
    }
    QTreeWidget::mousePressEvent(e);
  }
  void mouseDoubleClickEvent(QMouseEvent* e) override {
    if (e->button() != Qt::LeftButton) return e->accept();
    QTreeWidget::mouseDoubleClickEvent(e);
  }
  void mouseMoveEvent(QMouseEvent* e) override {
    if (e->buttons() != Qt::NoButton) return e->accept();
    QTreeWidget::mouseMoveEvent(e);
  }

  // The classic arrow keys on every style: Left on a closed node goes to its parent, Right
  // on an open one to its first child.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
    const QModelIndex current = currentIndex();
    // A node without children counts as closed, so Left on it goes to its parent. Left on an open
    // node or on a top-level one falls through to Qt.
    const bool open = current.isValid() && isExpanded(current) && model()->hasChildren(current);
    if (current.isValid() && !open && action == MoveLeft && current.parent().isValid())
      return current.parent();
    if (open && action == MoveRight) return model()->index(0, 0, current);
    return QTreeWidget::moveCursor(action, modifiers);
  }

  void focusInEvent(QFocusEvent* e) override {
    QTreeWidget::focusInEvent(e);
    UpdateSelectionLook();
  }
  void focusOutEvent(QFocusEvent* e) override {
    QTreeWidget::focusOutEvent(e);
    UpdateSelectionLook();
  }

  // rect covers every indentation column left of the item; the rightmost is the item's own.
  void drawBranches(QPainter* p, const QRect& rect, const QModelIndex& index) const override {
    const int indent = indentation();
    // Guards the division below against a zero indentation. A top-level row has no column at all
    // when the root is not decorated, and then nothing is drawn.
    if (indent <= 0 || rect.width() < indent) return;
    const int columns = rect.width() / indent;
    const int midY = rect.top() + rect.height() / 2;
    auto centerX = [&](int col) { return rect.left() + col * indent + indent / 2; };
    auto hasNextSibling = [](const QModelIndex& i) {
      return i.siblingAtRow(i.row() + 1).isValid();
    };

    p->save();
    QPen pen(palette().color(QPalette::Mid));
    pen.setCosmetic(true);
    pen.setDashPattern({1, 1});
    p->setPen(pen);
    // With an indentation of 19, a child of a top-level node has a rect 38 wide when the root is
    // decorated: columns is 2, own is 1, and cx is 19 + 9 = 28 pixels from the left. Its
    // horizontal line then runs from 28 to 36.
    const int own = columns - 1;
    const int cx = centerX(own);
    if (showLines) {
      // The vertical line starts at the middle for the very first node, which has nothing above
      // it, and stops at the middle for a last sibling, which has nothing below it.
      const bool firstOfAll = !index.parent().isValid() && index.row() == 0;
      p->drawLine(cx, firstOfAll ? midY : rect.top(), cx,
                  hasNextSibling(index) ? rect.bottom() : midY);
      p->drawLine(cx, midY, rect.left() + (own + 1) * indent - 2, midY);
      // Each column further left belongs to the next ancestor up. A line passes through this row
      // only where that ancestor has a later sibling to reach; otherwise it would hang below a
      // last child.
      QModelIndex ancestor = index.parent();
      for (int col = own - 1; col >= 0 && ancestor.isValid(); --col, ancestor = ancestor.parent())
        if (hasNextSibling(ancestor))
          p->drawLine(centerX(col), rect.top(), centerX(col), rect.bottom());
    }
    if (showButtons && model()->hasChildren(index)) {
      // Drawn after the lines, so that the fill hides them inside the box. The outline of an 8 by
      // 8 rect covers 9 pixels, cx - 4 to cx + 4, which centres it on cx. The vertical stroke
      // makes the minus a plus on a closed node.
      const QRect box(cx - 4, midY - 4, 8, 8);
      p->setPen(palette().color(QPalette::Dark));
      p->fillRect(box, palette().color(QPalette::Base));
      p->drawRect(box);
      p->setPen(palette().color(QPalette::Text));
      p->drawLine(cx - 2, midY, cx + 2, midY);
      if (!isExpanded(index)) p->drawLine(cx, midY - 2, cx, midY + 2);
    }
    p->restore();
  }
};

}  // namespace

// ---------------------------------------------------------------------------------------
// TTreeNode

void TTreeNode::SetText(const AnsiString& text) {
  // text_ is set first because setText makes the tree fire itemChanged, whose handler compares the
  // two and finds nothing to convert back.
  text_ = text;
  item_->setText(0, ToQ(text));
}

// A top-level item has no parent item, and NodeOf turns that null into a null node.
TTreeNode* TTreeNode::Parent() const { return view_->items_.NodeOf(item_->parent()); }
int TTreeNode::Count() const { return item_->childCount(); }

TTreeNode* TTreeNode::Item(int index) const {
  if (index < 0 || index >= item_->childCount())
    throw EInvalidOperation(FormatS("List index out of bounds (%s)", {std::to_string(index)}));
  return view_->items_.NodeOf(item_->child(index));
}

TTreeNode* TTreeNode::getFirstChild() const {
  return item_->childCount() > 0 ? view_->items_.NodeOf(item_->child(0)) : nullptr;
}

TTreeNode* TTreeNode::getNextSibling() const {
  QTreeWidgetItem* parent = item_->parent();
  const int next = Index() + 1;
  // Top-level items have no parent item, so the tree is asked for them. Past the last sibling both
  // calls give null, and so does NodeOf.
  QTreeWidgetItem* sibling = parent ? parent->child(next) : item_->treeWidget()->topLevelItem(next);
  return view_->items_.NodeOf(sibling);
}

int TTreeNode::Level() const {
  int level = 0;
  for (QTreeWidgetItem* p = item_->parent(); p; p = p->parent()) ++level;
  return level;
}

int TTreeNode::Index() const {
  QTreeWidgetItem* parent = item_->parent();
  return parent ? parent->indexOfChild(item_) : item_->treeWidget()->indexOfTopLevelItem(item_);
}

bool TTreeNode::Expanded() const { return item_->isExpanded(); }
void TTreeNode::SetExpanded(bool expanded) { item_->setExpanded(expanded); }

void TTreeNode::Expand(bool recurse) {
  item_->setExpanded(true);
  if (recurse)
    for (int i = 0; i < item_->childCount(); ++i) Item(i)->Expand(true);
}

void TTreeNode::Collapse(bool recurse) {
  // The outer node closes before the inner ones, so a selection inside it moves straight here with
  // one change, not step by step up the levels.
  item_->setExpanded(false);
  if (recurse)
    for (int i = 0; i < item_->childCount(); ++i) Item(i)->Collapse(true);
}

bool TTreeNode::Selected() const { return view_->Selected() == this; }

void TTreeNode::SetSelected(bool selected) {
  if (selected) {
    view_->SetSelected(this);
  } else if (Selected()) {
    // Reached only for the selected node, so unselecting any other leaves the selection alone.
    view_->SetSelected(nullptr);
  }
}

// ---------------------------------------------------------------------------------------
// TTreeNodes

TTreeNode* TTreeNodes::Insert(QTreeWidgetItem* parentItem, const AnsiString& text) {
  auto* item = new QTreeWidgetItem();
  // Text and flags are set before the item joins the tree, while it has no tree to fire
  // itemChanged.
  item->setText(0, ToQ(text));
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (!view_->readOnly_) flags |= Qt::ItemIsEditable;
  item->setFlags(flags);
  // make_unique cannot reach the private constructor; this class can, as a friend.
  auto node = std::unique_ptr<TTreeNode>(new TTreeNode(view_, item, text));
  TTreeNode* raw = node.get();
  // The map knows the item before the tree does, so a signal fired by the insertion already finds
  // its node.
  nodes_[item] = std::move(node);
  if (parentItem) {
    parentItem->addChild(item);
  } else {
    view_->tree()->addTopLevelItem(item);
  }
  return raw;
}

TTreeNode* TTreeNodes::Add(TTreeNode* sibling, const AnsiString& text) {
  return Insert(sibling ? sibling->item_->parent() : nullptr, text);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* parent, const AnsiString& text) {
  return Insert(parent ? parent->item_ : nullptr, text);
}

void TTreeNodes::Forget(QTreeWidgetItem* item) {
  // Destroys the nodes of the whole subtree but leaves the Qt items alone; they must still exist
  // here, since the walk goes through them.
  for (int i = 0; i < item->childCount(); ++i) Forget(item->child(i));
  nodes_.erase(item);
}

void TTreeNodes::Delete(TTreeNode* node) {
  if (!node) return;
  QTreeWidgetItem* item = node->item_;
  // Must come before the delete, which destroys the child items too. If Qt moves the current row
  // during the delete, the removed items no longer have nodes, so Change gets a null previous
  // node.
  Forget(item);
  delete item;
}

void TTreeNodes::Clear() {
  // Clearing leaves no current row, and CurrentChanged ignores that, so OnChange is not called.
  view_->tree()->clear();
  nodes_.clear();
}

TTreeNode* TTreeNodes::Item(int absoluteIndex) const {
  int i = 0;
  // Counts through the whole tree in order, closed branches included, unlike TTreeNode::Item,
  // which takes a direct child. The walk starts at the top on each call, so a loop over all
  // indexes takes quadratic time.
  for (QTreeWidgetItemIterator it(view_->tree()); *it; ++it, ++i)
    if (i == absoluteIndex) return NodeOf(*it);
  throw EInvalidOperation(
      FormatS("List index out of bounds (%s)", {std::to_string(absoluteIndex)}));
}

TTreeNode* TTreeNodes::GetFirstNode() const { return NodeOf(view_->tree()->topLevelItem(0)); }

TTreeNode* TTreeNodes::NodeOf(const QTreeWidgetItem* item) const {
  // Null and unknown items both give null, which lets callers pass on what Qt returns unchecked.
  if (!item) return nullptr;
  auto it = nodes_.find(item);
  return it == nodes_.end() ? nullptr : it->second.get();
}

// ---------------------------------------------------------------------------------------
// TTreeView

TTreeView::TTreeView(TComponent* owner) : TWinControl(owner, new TreeWidget), items_(this) {
  SetBounds(0, 0, 121, 97);
  SetTabStop(true);
  SetColor(clWindow);
  QTreeWidget* t = tree();
  QObject::connect(t, &QTreeWidget::currentItemChanged, t,
                   [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
                     CurrentChanged(current, previous);
                   });
  // Closing a node that holds the selected one selects the closed node, as the classic tree
  // does, rather than leave the selection hidden.
  QObject::connect(t, &QTreeWidget::itemCollapsed, t, [this](QTreeWidgetItem* item) {
    QTreeWidgetItem* current = tree()->currentItem();
    bool inside = false;
    // The walk starts at the parent of the current item, so closing the selected node itself does
    // not count as hiding it.
    for (QTreeWidgetItem* p = current ? current->parent() : nullptr; p && !inside; p = p->parent())
      inside = p == item;
    if (!inside) return;
    // Tells Change to skip AutoExpand, which would open again the node that is just being closed.
    collapsing_ = true;
    tree()->setCurrentItem(item);
    collapsing_ = false;
  });
  // A node renamed in place keeps its text in code page 936.
  QObject::connect(t, &QTreeWidget::itemChanged, t, [this](QTreeWidgetItem* item, int) {
    TTreeNode* node = items_.NodeOf(item);
    // itemChanged also fires for SetText and for changed flags; the comparison leaves text_ alone
    // in those cases.
    if (node && ToQ(node->text_) != item->text(0))
      node->text_ = AnsiString::FromUtf8(item->text(0).toStdString());
  });
  static_cast<TreeWidget*>(t)->UpdateSelectionLook();
}

TTreeView::~TTreeView() {
  // Nothing reaches the program while the widget and its items go.
  ending_ = true;
  // items_ is destroyed before the base class part, so a later signal from the widget would look
  // up nodes in a map that is gone.
  tree()->blockSignals(true);
}

QTreeWidget* TTreeView::tree() const { return static_cast<QTreeWidget*>(TControl::Widget()); }

TTreeNode* TTreeView::Selected() const { return items_.NodeOf(tree()->currentItem()); }

void TTreeView::SetSelected(TTreeNode* node) {
  if (node) {
    tree()->setCurrentItem(node->item_);
  } else {
    // Qt keeps the current row and the selection apart, so both are cleared. CurrentChanged
    // ignores a null current item, so OnChange stays silent.
    tree()->setCurrentItem(nullptr);
    tree()->clearSelection();
  }
}

void TTreeView::CurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous) {
  if (ending_ || !current || current == previous) return;
  // Qt can make a row current without selecting it (the first focus); the selected node is
  // the current one here.
  if (!current->isSelected()) {
    tree()->selectionModel()->select(
        tree()->currentIndex(), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  TTreeNode* node = items_.NodeOf(current);
  if (node) Change(node, items_.NodeOf(previous));
}

void TTreeView::Change(TTreeNode* node, TTreeNode* previous) {
  if (autoExpand_ && !collapsing_) {
    bool holdsNew = false;
    // Looks for the node just left among the ancestors of the new one. Going from A to its child
    // A1 leaves A open; going on from A1 to B closes A1 only, and A stays open.
    for (TTreeNode* p = node->Parent(); p && !holdsNew; p = p->Parent()) holdsNew = p == previous;
    // The current row is already the new node, which lies outside previous, so this close does not
    // move the selection.
    if (previous && !holdsNew) previous->Collapse(false);
    if (node->HasChildren()) node->Expand(false);
  }
  // Comes last, so a handler sees the nodes as AutoExpand has left them.
  if (OnChange) DispatchEvent([&] { OnChange(this, node); });
}

void TTreeView::SetReadOnly(bool on) {
  readOnly_ = on;
  tree()->setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                             : QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::SelectedClicked);
  // Existing rows carry their own editable flag and are changed one by one; later ones get it from
  // readOnly_ in Insert.
  for (QTreeWidgetItemIterator it(tree()); *it; ++it) {
    Qt::ItemFlags f = (*it)->flags();
    (*it)->setFlags(on ? f & ~Qt::ItemIsEditable : f | Qt::ItemIsEditable);
  }
}

void TTreeView::SetIndent(int pixels) {
  indent_ = pixels;
  tree()->setIndentation(pixels);
}

void TTreeView::SetShowLines(bool on) {
  showLines_ = on;
  static_cast<TreeWidget*>(tree())->showLines = on;
  // Qt knows nothing of the showLines flag, so the redraw is asked for here, on the viewport where
  // the rows are painted.
  tree()->viewport()->update();
}

void TTreeView::SetShowButtons(bool on) {
  showButtons_ = on;
  static_cast<TreeWidget*>(tree())->showButtons = on;
  tree()->viewport()->update();
}

void TTreeView::SetShowRoot(bool on) {
  showRoot_ = on;
  tree()->setRootIsDecorated(on);
}

void TTreeView::SetHideSelection(bool on) {
  hideSelection_ = on;
  UpdatePalette();
}

void TTreeView::SetSortType(TSortType type) {
  sortType_ = type;
  const bool byText = type == stText || type == stBoth;
  // Types other than stText and stBoth just turn sorting off, and rows already sorted keep their
  // places. The explicit sort below sets ascending order, whatever the header's sort indicator
  // held.
  tree()->setSortingEnabled(byText);
  if (byText) tree()->sortItems(0, Qt::AscendingOrder);
}

void TTreeView::UpdatePalette() {
  auto* t = static_cast<TreeWidget*>(tree());
  t->hideSelection = hideSelection_;
  t->UpdateSelectionLook();
}

void TTreeView::ColorChanged() {
  QPalette pal = tree()->palette();
  pal.setColor(QPalette::Base, ColorToQColor(Color()));
  tree()->setPalette(pal);
  // Must follow the new Base colour, because a hidden selection is painted with a copy of it.
  UpdatePalette();
}

bool TTreeView::SetProperty(const std::string& name, const TPropValue& v) {
  if (name == "AutoExpand") {
    SetAutoExpand(v.AsBoolean());
  } else if (name == "ReadOnly") {
    SetReadOnly(v.AsBoolean());
  } else if (name == "Indent") {
    SetIndent(static_cast<int>(v.AsInteger()));
  } else if (name == "ShowLines") {
    SetShowLines(v.AsBoolean());
  } else if (name == "ShowButtons") {
    SetShowButtons(v.AsBoolean());
  } else if (name == "ShowRoot") {
    SetShowRoot(v.AsBoolean());
  } else if (name == "HideSelection") {
    SetHideSelection(v.AsBoolean());
  } else if (name == "SortType") {
    static const std::pair<const char*, TSortType> names[] = {
        {"stNone", stNone}, {"stData", stData}, {"stText", stText}, {"stBoth", stBoth}};
    SetSortType(IdentValue(names, v.AsIdent()));
  } else {
    return TWinControl::SetProperty(name, v);
  }
  return true;
}

bool TTreeView::SetEvent(const std::string& name, const std::any& handler) {
  // Nothing needs refreshing, since Change reads OnChange anew at each selection.
  if (name == "OnChange") return AssignEvent(OnChange, handler, name);
  return TWinControl::SetEvent(name, handler);
}
