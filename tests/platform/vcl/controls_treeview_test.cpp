// The tree: when its change handler runs, single-expand, the nodes' order, the settings the
// layout gives, and a handler that fails.
#include <QFocusEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <QTreeWidget>

#include "platform/vcl/TreeView.h"
#include "tests/platform/vcl/ModalAnswer.h"
#include "tests/platform/vcl/controls_support.h"

namespace controls_test {
namespace {

// AutoExpand and ReadOnly are set against their usual values so that their effects can be tested.
// The height of 300 leaves empty space under a handful of nodes, which the click at y = 280 relies
// on.
const char* kTreeLayout = R"(object f: TControlsForm
  Left = 10
  Top = 10
  ClientWidth = 400
  ClientHeight = 300
  Visible = True
  object Tree1: TTreeView
    Left = 0
    Top = 0
    Width = 209
    Height = 300
    Align = alLeft
    AutoExpand = True
    Indent = 19
    ReadOnly = True
    OnChange = TreeChanged
  end
end
)";

class TreeViewTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    Make(kTreeLayout);
    tree_ = form_->Find<TTreeView>("Tree1");
    ASSERT_NE(tree_, nullptr);
    // Unchecked cast: it holds as long as TTreeView is built on a QTreeWidget.
    widget_ = static_cast<QTreeWidget*>(tree_->Widget());
  }
  // The root "资产管理" with the given type nodes under it.
  TTreeNode* Build(const std::vector<const char*>& types) {
    // A null parent makes a top-level node. Nothing is selected by adding, so the log stays empty
    // after Build.
    TTreeNode* root = tree_->Items()->AddChild(nullptr, A("资产管理"));
    for (const char* t : types) tree_->Items()->AddChild(root, A(t));
    return root;
  }
  // Gives the first match by index, or null. With duplicate texts the later ones can't be reached
  // this way.
  TTreeNode* NodeNamed(const char* utf8) {
    for (int i = 0; i < tree_->Items()->Count(); ++i)
      if (tree_->Items()->Item(i)->Text() == A(utf8)) return tree_->Items()->Item(i);
    return nullptr;
  }
  void ClickNode(TTreeNode* node, Qt::KeyboardModifiers mods = {},
                 Qt::MouseButton button = Qt::LeftButton) {
    // The rectangle is usable only while the node's parents are open. It is in viewport
    // coordinates, and the viewport is where an item view takes its mouse events, so the click
    // goes there and not to widget_.
    const QRect r = widget_->visualItemRect(tree_->ItemOf(node));
    QTest::mouseClick(widget_->viewport(), button, mods, r.center());
  }
  // Hands the log over and leaves it empty, so the next check sees only what came after this one.
  std::vector<std::string> TakeLog() { return std::exchange(form_->log, {}); }

  TTreeView* tree_ = nullptr;
  QTreeWidget* widget_ = nullptr;
};

// Runs one long sequence on a single tree. Each step starts from the selection and open state that
// the step before left, so steps can't be moved or dropped without working out the later
// expectations again.
TEST_F(TreeViewTest, ChangeRunsOnEveryChangeOfTheSelectedNodeAndNeverForTheSameNode) {
  TTreeNode* root = Build({"电脑", "打印机", "显示器"});
  // An empty log means that the handler must not run in that step; selected is the text of the
  // selected node after it.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> log;
    const char* selected;
  };
  const std::vector<Step> steps = {
      {"program selects the root",
       [&] { tree_->SetSelected(root); },
       {"change 资产管理"},
       "资产管理"},
      {"program selects it again", [&] { tree_->SetSelected(root); }, {}, "资产管理"},
      {"click on a type", [&] { ClickNode(NodeNamed("打印机")); }, {"change 打印机"}, "打印机"},
      {"click on it again", [&] { ClickNode(NodeNamed("打印机")); }, {}, "打印机"},
      {"ctrl+click on it",
       [&] { ClickNode(NodeNamed("打印机"), Qt::ControlModifier); },
       {},
       "打印机"},
      {"Down", [&] { QTest::keyClick(widget_, Qt::Key_Down); }, {"change 显示器"}, "显示器"},
      {"Down at the end", [&] { QTest::keyClick(widget_, Qt::Key_Down); }, {}, "显示器"},
      {"Up", [&] { QTest::keyClick(widget_, Qt::Key_Up); }, {"change 打印机"}, "打印机"},
      {"Home", [&] { QTest::keyClick(widget_, Qt::Key_Home); }, {"change 资产管理"}, "资产管理"},
      {"End", [&] { QTest::keyClick(widget_, Qt::Key_End); }, {"change 显示器"}, "显示器"},
      {"click below the last node",
       [&] { QTest::mouseClick(widget_->viewport(), Qt::LeftButton, {}, QPoint(20, 280)); },
       {},
       "显示器"},
      {"Left goes to the parent",
       [&] { QTest::keyClick(widget_, Qt::Key_Left); },
       {"change 资产管理"},
       "资产管理"},
      {"Left closes the open root",
       [&] { QTest::keyClick(widget_, Qt::Key_Left); },
       {},
       "资产管理"},
      {"Right opens it", [&] { QTest::keyClick(widget_, Qt::Key_Right); }, {}, "资产管理"},
      {"Right goes to the first child",
       [&] { QTest::keyClick(widget_, Qt::Key_Right); },
       {"change 电脑"},
       "电脑"},
      {"right click on another node",
       [&] { ClickNode(NodeNamed("显示器"), {}, Qt::RightButton); },
       {},
       "电脑"},
      {"a drag selects the node where it began, none on the way",
       [&] {
         // The selection stands on the first type here. Pressing on the second, moving to the
         // third with the button held and releasing there must give one change, for the node under
         // the press.
         QWidget* port = widget_->viewport();
         const QPoint from = widget_->visualItemRect(tree_->ItemOf(NodeNamed("打印机"))).center();
         const QPoint to = widget_->visualItemRect(tree_->ItemOf(NodeNamed("显示器"))).center();
         QTest::mousePress(port, Qt::LeftButton, {}, from);
         QMouseEvent move(QEvent::MouseMove, QPointF(to), port->mapToGlobal(QPointF(to)),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
         QApplication::sendEvent(port, &move);
         QTest::mouseRelease(port, Qt::LeftButton, {}, to);
       },
       {"change 打印机"},
       "打印机"},
      {"closing the root by its button selects it",
       [&] {
         const QRect r = widget_->visualItemRect(tree_->ItemOf(root));
         // Half the indent of 19 is 9 in whole numbers, so the click lands 9 pixels left of the
         // node's rectangle, in the strip where the open/close button is drawn. Closing hides the
         // selected child, and the selection moves up to the root.
         QTest::mouseClick(widget_->viewport(), Qt::LeftButton, {},
                           QPoint(r.left() - widget_->indentation() / 2, r.center().y()));
       },
       {"change 资产管理"},
       "资产管理"},
      {"Down on the closed root", [&] { QTest::keyClick(widget_, Qt::Key_Down); }, {}, "资产管理"},
  };
  for (const Step& s : steps) {
    s.act();
    // Taking the log also clears it for the next step.
    EXPECT_EQ(TakeLog(), s.log) << s.what;
    // Stops the test here on null, since the next lines read through the pointer.
    ASSERT_NE(tree_->Selected(), nullptr) << s.what;
    EXPECT_EQ(U8(tree_->Selected()->Text()), s.selected) << s.what;
    // Checks Qt's own selection as well: a ctrl+click could otherwise leave the widget with
    // nothing selected while the tree still reports a node.
    EXPECT_EQ(widget_->selectedItems().size(), 1) << s.what;
    EXPECT_TRUE(tree_->Selected()->Selected()) << s.what;
  }
  EXPECT_FALSE(root->Expanded());
}

TEST_F(TreeViewTest, TheHandlerSeesTheNewNodeAsTheSelectedOne) {
  TTreeNode* root = Build({"电脑"});
  TTreeNode* seen = nullptr;
  // Replaces the layout's TreeChanged. Selected() is read inside the handler, which shows that the
  // selection is already updated when the event runs.
  tree_->OnChange = [&](TObject*, TTreeNode* node) {
    seen = tree_->Selected();
    EXPECT_EQ(node, seen);
  };
  ClickNode(root);
  EXPECT_EQ(seen, root);
}

TEST_F(TreeViewTest, AutoExpandOpensTheNewNodeAndClosesTheOneLeftUnlessItHoldsTheNew) {
  // Builds a with a1 and a11 nested under it, and b with b1. Add makes b a sibling of a, where
  // AddChild would put it underneath.
  TTreeNode* a = tree_->Items()->AddChild(nullptr, "a");
  TTreeNode* a1 = tree_->Items()->AddChild(a, "a1");
  tree_->Items()->AddChild(a1, "a11");
  TTreeNode* b = tree_->Items()->Add(a, "b");
  tree_->Items()->AddChild(b, "b1");

  tree_->SetSelected(a);
  EXPECT_TRUE(a->Expanded());
  tree_->SetSelected(a1);  // inside a: a stays open
  EXPECT_TRUE(a->Expanded());
  EXPECT_TRUE(a1->Expanded());
  tree_->SetSelected(b);  // a1 left for b: a1 closes, b opens
  EXPECT_FALSE(a1->Expanded());
  EXPECT_TRUE(b->Expanded());

  // With AutoExpand off, leaving b for a must no longer close b.
  tree_->SetAutoExpand(false);
  tree_->SetSelected(a);
  EXPECT_TRUE(b->Expanded());
}

TEST_F(TreeViewTest, NodesKeepTheOrderOfAddingWithDuplicates) {
  // Two children share a text and one has the text of the root, so any sorting or merging of equal
  // nodes would show in the counts or the order.
  TTreeNode* root = Build({"b", "a", "b", "资产管理"});
  // The tree's count takes in the root, 1 + 4; the root's own count has just its children.
  ASSERT_EQ(tree_->Items()->Count(), 5);
  ASSERT_EQ(root->Count(), 4);
  std::vector<std::string> texts;
  for (int i = 0; i < root->Count(); ++i) texts.push_back(U8(root->Item(i)->Text()));
  EXPECT_EQ(texts, (std::vector<std::string>{"b", "a", "b", "资产管理"}));
  EXPECT_EQ(tree_->Items()->GetFirstNode(), root);
  EXPECT_EQ(root->Item(2)->Parent(), root);
  // Levels count from 0 at the top, so a child of the root is at 1.
  EXPECT_EQ(root->Item(2)->Level(), 1);
  EXPECT_EQ(root->Item(2)->Index(), 2);
  EXPECT_EQ(root->getFirstChild()->getNextSibling(), root->Item(1));
  EXPECT_EQ(root->Item(3)->getNextSibling(), nullptr);
  // The root's text in code page 936 bytes, shown as Unicode.
  EXPECT_EQ(root->Text().bytes(), "\xD7\xCA\xB2\xFA\xB9\xDC\xC0\xED");
  EXPECT_EQ(widget_->topLevelItem(0)->text(0), QString::fromUtf8("资产管理"));
  EXPECT_TRUE(form_->log.empty()) << "building selects nothing";
  EXPECT_EQ(tree_->Selected(), nullptr);
}

TEST_F(TreeViewTest, ReadOnlyNodesCannotBeEditedInPlace) {
  TTreeNode* root = Build({"电脑"});
  // The edit key works on the current node, so one has to be selected first.
  tree_->SetSelected(root);
  QTest::keyClick(widget_, Qt::Key_F2);
  EXPECT_EQ(widget_->findChild<QLineEdit*>(), nullptr);

  tree_->SetReadOnly(false);
  // The same key with ReadOnly off opens an editor, which shows that the null result above came
  // from the setting and not from a key that was lost.
  QTest::keyClick(widget_, Qt::Key_F2);
  EXPECT_NE(widget_->findChild<QLineEdit*>(), nullptr);
}

TEST_F(TreeViewTest, LayoutSettingsReachTheWidget) {
  EXPECT_EQ(widget_->indentation(), 19);
  EXPECT_TRUE(tree_->AutoExpand());
  EXPECT_TRUE(tree_->ReadOnly());
  // Defaults the layout leaves alone.
  EXPECT_TRUE(tree_->ShowLines());
  EXPECT_TRUE(tree_->ShowButtons());
  EXPECT_TRUE(tree_->ShowRoot());
  EXPECT_TRUE(widget_->rootIsDecorated());
  EXPECT_TRUE(tree_->HideSelection());
  EXPECT_EQ(tree_->SortType(), stNone);
  EXPECT_FALSE(widget_->isSortingEnabled());
  EXPECT_EQ(widget_->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(tree_->Width(), 209);

  // An identifier outside the property's set of names must raise EPropertyError. The lambda only
  // fills in the value in place.
  EXPECT_THROW(tree_->SetProperty("SortType",
                                  [] {
                                    TPropValue v;
                                    v.kind = TPropValue::Kind::Ident;
                                    v.text = "stSideways";
                                    return v;
                                  }()),
               EPropertyError);
}

TEST_F(TreeViewTest, TheSelectionIsHighlightedOnlyWhileTheTreeHasTheFocus) {
  TTreeNode* root = Build({"电脑"});
  tree_->SetSelected(root);
  const QPalette& pal = widget_->palette();
  // The tree has not been given the focus. With HideSelection on, the highlight colour equals the
  // background even in the active group, so the selected node does not stand out.
  EXPECT_EQ(pal.color(QPalette::Active, QPalette::Highlight),
            pal.color(QPalette::Active, QPalette::Base));
  tree_->SetHideSelection(false);
  // The palette is read from the widget again, as the setting has changed it since.
  EXPECT_NE(widget_->palette().color(QPalette::Active, QPalette::Highlight),
            widget_->palette().color(QPalette::Active, QPalette::Base));
}

TEST_F(TreeViewTest, AFailingHandlerReachesTheErrorBoxAndTheNewSelectionStays) {
  TTreeNode* root = Build({"电脑"});
  tree_->OnChange = [](TObject*, TTreeNode*) { throw EDatabaseError("Table1: Cannot post"); };
  // Has to stand ready before the click, because the error box is modal and the click would not
  // return until it is answered.
  ModalAnswer answer("OK");
  ClickNode(root);
  EXPECT_EQ(answer.Seen().count, 1);
  // The full stop is added by the error box, after the rule that ErrorBoxTexts tests in
  // forms_test.cpp.
  EXPECT_EQ(answer.Seen().text, "Table1: Cannot post.");
  // The handler runs after the selection has changed, and its exception does not put the old one
  // back.
  EXPECT_EQ(tree_->Selected(), root);
}

TEST_F(TreeViewTest, TheFirstFocusWithoutASelectionSelectsTheFirstNode) {
  TTreeNode* root = Build({"电脑"});
  QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
  // Sent straight to the widget, so the test does not depend on the window system granting the
  // focus.
  QApplication::sendEvent(widget_, &focus);
  EXPECT_EQ(TakeLog(), (std::vector<std::string>{"change 资产管理"}));
  EXPECT_EQ(tree_->Selected(), root);
  EXPECT_TRUE(root->Expanded());
  // Now a node is selected, so a second focus changes nothing and logs nothing.
  QApplication::sendEvent(widget_, &focus);
  EXPECT_TRUE(TakeLog().empty());
}

TEST_F(TreeViewTest, AnEmptyTreeSelectsNothingOnFocus) {
  // There is no first node to take here, so the focus must pass without a selection or a handler
  // call.
  QFocusEvent focus(QEvent::FocusIn, Qt::TabFocusReason);
  QApplication::sendEvent(widget_, &focus);
  EXPECT_TRUE(TakeLog().empty());
  EXPECT_EQ(tree_->Selected(), nullptr);
}

TEST_F(TreeViewTest, DeletingAndClearingLeaveNoStaleNodes) {
  TTreeNode* root = Build({"a", "b"});
  tree_->Items()->Delete(root->Item(0));
  ASSERT_EQ(root->Count(), 1);
  // Deleting the first child moves "b" down to index 0; the tree's count of 2 is the root and "b".
  EXPECT_EQ(U8(root->Item(0)->Text()), "b");
  EXPECT_EQ(tree_->Items()->Count(), 2);
  tree_->Items()->Clear();
  EXPECT_EQ(tree_->Items()->Count(), 0);
  EXPECT_EQ(tree_->Items()->GetFirstNode(), nullptr);
  EXPECT_EQ(tree_->Selected(), nullptr);
}

}  // namespace
}  // namespace controls_test
