// The grid on its table: appending and removing at the end, typing, Escape, deleting,
// lookups, leaving the grid and posting when the record changes.
#include <QLineEdit>
#include <QListWidget>
#include <QToolButton>

#include "platform/rtl/DateTime.h"
#include "tests/platform/dbctrls/GridSupport.h"
#include "tests/platform/vcl/ModalAnswer.h"

using namespace gridtest;

TEST_F(GridTest, DownOnTheLastRecordAppendsAndUpRemovesTheUntouchedRecord) {
  Make(3);
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(Current("NO"), "3");
  Key(Qt::Key_Down);
  EXPECT_EQ(Table()->State(), dsInsert);
  EXPECT_EQ(Current("NO"), "");
  // Down on the untouched new record does nothing.
  Key(Qt::Key_Down);
  EXPECT_EQ(Table()->State(), dsInsert);
  Key(Qt::Key_Up);
  EXPECT_EQ(Table()->State(), dsBrowse);
  EXPECT_EQ(Current("NO"), "3");
  EXPECT_EQ(FileColumn("NO").size(), 3u);

  // Tab from the last cell of the last record appends too; typing then posts on Up.
  Key(Qt::Key_End);
  Key(Qt::Key_Tab);
  EXPECT_EQ(Table()->State(), dsInsert);
  EXPECT_EQ(Grid()->SelectedIndex(), 0);
  Type("77");
  Key(Qt::Key_Up);
  EXPECT_EQ(Table()->State(), dsBrowse);
  EXPECT_EQ(FileColumn("NO"), (std::vector<std::string>{"1", "2", "3", "77"}));
}

TEST_F(GridTest, DownOnAReadOnlyTableAppendsNothing) {
  Make(2, "", "", /*readOnly=*/true);
  Key(Qt::Key_Down);
  Key(Qt::Key_Down);
  EXPECT_EQ(Table()->State(), dsBrowse);
  EXPECT_EQ(Current("NO"), "2");
  Type("x");
  EXPECT_EQ(Table()->State(), dsBrowse);
  EXPECT_FALSE(Grid()->EditorMode());
}

TEST_F(GridTest, TypingEditsAndMovingPostsWhileEscapeRestoresThenCancels) {
  Make(3);
  Key(Qt::Key_Right);  // NAME
  Type("new");
  EXPECT_EQ(Table()->State(), dsEdit);
  EXPECT_TRUE(Grid()->EditorMode());
  EXPECT_EQ(Grid()->EditorText().bytes(), "new");
  Key(Qt::Key_Down);
  EXPECT_EQ(Table()->State(), dsBrowse);
  EXPECT_EQ(FileColumn("NAME")[0], "new");

  // First Escape restores the cell's text, the second cancels the editing.
  Type("zz");
  Key(Qt::Key_Return);  // written into the field, record still in editing
  EXPECT_FALSE(Grid()->EditorMode());
  EXPECT_EQ(Table()->State(), dsEdit);
  EXPECT_EQ(Current("NAME"), "zz");
  Key(Qt::Key_F2);
  Type("q");
  EXPECT_EQ(Grid()->EditorText().bytes(), "zzq");
  Key(Qt::Key_Escape);
  EXPECT_EQ(Table()->State(), dsEdit);
  EXPECT_EQ(Current("NAME"), "zz");
  Key(Qt::Key_Escape);
  EXPECT_EQ(Table()->State(), dsBrowse);
  EXPECT_EQ(Current("NAME"), "item2");
  EXPECT_EQ(FileColumn("NAME")[1], "item2");

  // F2 on a record not in editing: the key that starts the editing goes after the text.
  Key(Qt::Key_F2);
  Type("q");
  EXPECT_EQ(Table()->State(), dsEdit);
  EXPECT_EQ(Grid()->EditorText().bytes(), "item2q");
}

TEST_F(GridTest, ANumberFieldRefusesLettersAndABadNumberStaysInEditing) {
  Make(2);
  Key(Qt::Key_Right);
  Key(Qt::Key_Right);  // PRICE
  Type("x");
  EXPECT_EQ(Table()->State(), dsBrowse);  // refused: the record is not put into editing
  EXPECT_FALSE(Grid()->EditorMode());
  Type("1e");  // valid characters, but no number
  EXPECT_EQ(Grid()->EditorText().bytes(), "1e");
  Type("q");  // refused inside the editor too
  EXPECT_EQ(Grid()->EditorText().bytes(), "1e");
  {
    ModalAnswer ok("OK");
    Key(Qt::Key_Down);
    EXPECT_EQ(ok.Seen().count, 1);  // the application's error box
  }
  EXPECT_EQ(Table()->State(), dsEdit);
  EXPECT_EQ(Current("NO"), "1");
  EXPECT_EQ(FileColumn("PRICE")[0], "1.5");
}

TEST_F(GridTest, InsertKeyInsertsBeforeTheCurrentRecord) {
  Make(3);
  Key(Qt::Key_Down);
  Key(Qt::Key_Insert);
  EXPECT_EQ(Table()->State(), dsInsert);
  EXPECT_EQ(Current("NO"), "");
  Key(Qt::Key_Down);  // untouched: it goes again, and 2 is current once more
  EXPECT_EQ(Table()->State(), dsBrowse);
  EXPECT_EQ(Current("NO"), "2");
  Key(Qt::Key_Insert);
  Type("9");
  Key(Qt::Key_Up);  // posts the new record (the file puts it at its end)
  EXPECT_EQ(Table()->State(), dsBrowse);
  EXPECT_EQ(FileColumn("NO"), (std::vector<std::string>{"1", "2", "3", "9"}));
}

TEST_F(GridTest, CtrlDeleteAsksAndCancelKeepsTheRecord) {
  Make(3);
  Key(Qt::Key_Down);
  {
    ModalAnswer cancel("Cancel");
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(cancel.Seen().count, 1);
    EXPECT_EQ(cancel.Seen().caption, "Confirm");
    EXPECT_EQ(cancel.Seen().text, "Delete record?");
    EXPECT_EQ(cancel.Seen().buttons, (std::vector<std::string>{"OK", "Cancel"}));
  }
  EXPECT_EQ(FileColumn("NO").size(), 3u);
  EXPECT_EQ(Current("NO"), "2");
  {
    ModalAnswer ok("OK");
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(ok.Seen().count, 1);
  }
  EXPECT_EQ(FileColumn("NO"), (std::vector<std::string>{"1", "3"}));
  EXPECT_EQ(Current("NO"), "3");
  // A plain Delete deletes no record.
  Key(Qt::Key_Delete);
  EXPECT_EQ(FileColumn("NO").size(), 2u);
}

TEST_F(GridTest, ClicksChooseTheRecordAndColumnAndTheCurrentCellOpensTheEditor) {
  Make(5);
  Click(2, 1);
  EXPECT_EQ(Current("NO"), "3");
  EXPECT_EQ(Grid()->SelectedIndex(), 1);
  EXPECT_FALSE(Grid()->EditorMode());
  Click(0, -1);  // the indicator cell
  EXPECT_EQ(Current("NO"), "1");
  EXPECT_EQ(Grid()->SelectedIndex(), 1);
  // Below the last record: nothing.
  QTest::mouseClick(GridWidget(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(Grid()->CellRect(0, 0).center().x(), GridWidget()->height() - 25));
  EXPECT_EQ(Current("NO"), "1");
  Click(0, 1);
  EXPECT_TRUE(Grid()->EditorMode());
  // The open editor goes along to another cell and takes what is typed there.
  Click(3, 0);
  EXPECT_EQ(Current("NO"), "4");
  ASSERT_TRUE(Grid()->EditorMode());
  Type("ab");
  EXPECT_EQ(Grid()->EditorText().bytes(), "ab");
  EXPECT_EQ(Table()->State(), dsEdit);
}

TEST_F(GridTest, ADoubleClickAnywhereRaisesTheEventAndDoesNothingElse) {
  Make(5);
  // As the window system delivers it: a click, then the second press as a double click.
  const QPoint p = Grid()->CellRect(1, 0).center();
  QTest::mouseClick(GridWidget(), Qt::LeftButton, Qt::NoModifier, p);
  QTest::mouseDClick(GridWidget(), Qt::LeftButton, Qt::NoModifier, p);
  EXPECT_EQ(form_->doubleClicks, 1);
  EXPECT_EQ(Current("NO"), "2");  // the first press chose the record
  EXPECT_FALSE(Grid()->EditorMode());
  Key(Qt::Key_F2);
  ASSERT_TRUE(Grid()->EditorMode());
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, GridWidget());
  QTest::mouseClick(editor, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  QTest::mouseDClick(editor, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
  EXPECT_EQ(form_->doubleClicks, 2);
  EXPECT_TRUE(Grid()->EditorMode());
}

TEST_F(GridTest, LeavingTheGridWritesTheTextPostsNothingAndDropsAnUntouchedNewRecord) {
  Make(3);
  Key(Qt::Key_Right);
  Type("left");
  QWidget* other = form_->Find<TWinControl>("Other")->Widget();
  other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(Table()->State(), dsEdit);
  EXPECT_EQ(Current("NAME"), "left");
  EXPECT_EQ(FileColumn("NAME")[0], "item1");
  Table()->Cancel();

  Grid()->SetFocus();
  Key(Qt::Key_Insert);
  EXPECT_EQ(Table()->State(), dsInsert);
  other->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(Table()->State(), dsBrowse);
  EXPECT_EQ(FileColumn("NO").size(), 3u);
}

TEST_F(GridTest, DraggingATitleMovesTheFieldInTheTablesOrder) {
  Make(3);
  TDBGrid* g = Grid();
  ASSERT_EQ(g->Fields(1)->FieldName().bytes(), "NAME");
  const QPoint from = g->TitleRect(0).center();
  const QPoint to = g->TitleRect(2).center();
  QTest::mousePress(GridWidget(), Qt::LeftButton, Qt::NoModifier, from);
  QTest::mouseMove(GridWidget(), from + QPoint(10, 0));
  QTest::mouseMove(GridWidget(), to);
  QTest::mouseRelease(GridWidget(), Qt::LeftButton, Qt::NoModifier, to);
  // NO took the place of PRICE: NAME, PRICE, NO, TYPE.
  EXPECT_EQ(g->Fields(0)->FieldName().bytes(), "NAME");
  EXPECT_EQ(g->Fields(1)->FieldName().bytes(), "PRICE");
  EXPECT_EQ(g->Fields(2)->FieldName().bytes(), "NO");
  EXPECT_EQ(Table()->Fields(2)->FieldName().bytes(), "NO");

  // Dragging a border resizes; a plain click on a title changes nothing.
  const int w = g->ColWidth(0);
  const QPoint border(g->TitleRect(0).right() + 1, g->TitleRect(0).center().y());
  QTest::mousePress(GridWidget(), Qt::LeftButton, Qt::NoModifier, border);
  QTest::mouseMove(GridWidget(), border + QPoint(20, 0));
  QTest::mouseRelease(GridWidget(), Qt::LeftButton, Qt::NoModifier, border + QPoint(20, 0));
  EXPECT_EQ(g->ColWidth(0), w + 20);
  QTest::mouseClick(GridWidget(), Qt::LeftButton, Qt::NoModifier, g->TitleRect(1).center());
  EXPECT_EQ(g->Fields(1)->FieldName().bytes(), "PRICE");
  EXPECT_EQ(Current("NO"), "1");
}

TEST_F(GridTest, ALookupColumnIsChosenFromItsListWhichWritesTheKey) {
  Make(3, kLookupFields);
  TDBGrid* g = Grid();
  ASSERT_EQ(g->FieldCount(), 4);
  ASSERT_EQ(g->Fields(3)->FieldName().bytes(), "kind");
  Key(Qt::Key_Down);  // record 2, TYPE B
  Key(Qt::Key_End);
  Type("x");  // cannot be typed into
  EXPECT_EQ(Table()->State(), dsBrowse);
  Key(Qt::Key_F2);
  ASSERT_TRUE(g->EditorMode());
  Key(Qt::Key_Down, Qt::AltModifier);
  auto* list = qobject_cast<QListWidget*>(QApplication::activePopupWidget());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 10);
  EXPECT_EQ(list->height(), 7 * list->sizeHintForRow(0) + 2 * list->frameWidth());
  EXPECT_EQ(list->currentRow(), 1);  // on the current key
  EXPECT_EQ(list->currentItem()->text().toStdString(), "kind B");
  QTest::keyClick(list, Qt::Key_Down);
  QTest::keyClick(list, Qt::Key_Return);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(Table()->State(), dsEdit);
  EXPECT_EQ(Current("TYPE"), "C");
  EXPECT_EQ(g->EditorText().bytes(), "kind C");
  Key(Qt::Key_Up);
  EXPECT_EQ(FileColumn("TYPE")[1], "C");

  // The editor's drop-down button opens the list too; a click on an entry chooses it.
  Key(Qt::Key_F2);
  auto* button = QApplication::focusWidget()->findChild<QToolButton*>();
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible());
  QTest::mouseClick(button, Qt::LeftButton);
  list = qobject_cast<QListWidget*>(QApplication::activePopupWidget());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->currentItem()->text().toStdString(), "kind A");
  QListWidgetItem* j = list->item(9);
  list->scrollToItem(j);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                    list->visualItemRect(j).center());
  EXPECT_EQ(Current("TYPE"), "J");
  EXPECT_EQ(Table()->State(), dsEdit);
}

TEST_F(GridTest, ALookupOnAReadOnlyTableHasNoDropDown) {
  Make(2, kLookupFields, "", /*readOnly=*/true);
  Key(Qt::Key_End);
  Key(Qt::Key_F2);
  ASSERT_TRUE(Grid()->EditorMode());
  auto* button = QApplication::focusWidget()->findChild<QToolButton*>();
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->isVisible());
  Key(Qt::Key_Down, Qt::AltModifier);
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(GridTest, AMaskedDateIsTypedIntoItsMaskWithTheSeparatorsKept) {
  Make(2, R"(    object Table1NO: TStringField
      FieldName = 'NO'
      Size = 4
    end
    object Table1DAY: TDateField
      FieldName = 'DAY'
      EditMask = '!99/99/00;1;_'
    end
)");
  const std::string sep(1, FormatSettings().DateSeparator);
  Key(Qt::Key_Right);
  Type("1");
  ASSERT_TRUE(Grid()->EditorMode());
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->displayText().toStdString(), "1_" + sep + "__" + sep + "__");
  Type("20503");
  EXPECT_EQ(Grid()->EditorText().bytes(), "12" + sep + "05" + sep + "03");
  Type("7");  // the mask is full
  EXPECT_EQ(Grid()->EditorText().bytes(), "12" + sep + "05" + sep + "03");
  Key(Qt::Key_Return);
  EXPECT_EQ(Current("DAY"), DateToStr(StrToDate("12" + sep + "05" + sep + "03")).ToUtf8());
}

// Text still in the cell editor is posted with its record whichever way the table moves.
TEST_F(GridTest, MovingByAnyWayPostsTheTextBeingTyped) {
  struct Way {
    const char* name;
    std::function<void()> move;
  } ways[] = {
      {"Down", [this] { Key(Qt::Key_Down); }},
      {"Page Up", [this] { Key(Qt::Key_PageUp); }},
      {"click", [this] { Click(0, 0); }},
      {"navigator Next", [this] { Nav()->BtnClick(nbNext); }},
      {"navigator First", [this] { Nav()->BtnClick(nbFirst); }},
      {"table Refresh", [this] { Table()->Refresh(); }},
  };
  for (const Way& way : ways) {
    Make(4);
    Key(Qt::Key_Down);
    Key(Qt::Key_Right);
    Type("typed");
    way.move();
    EXPECT_EQ(Table()->State(), dsBrowse) << way.name;
    EXPECT_EQ(FileColumn("NAME")[1], "typed") << way.name;
  }
}

// Closing the editor or the lookup list keeps the keyboard in the grid at every moment: a
// control next in the tab order that got it even for an instant would act on it (the main
// window's type tree filters, posting the record being typed), and the grid would take it
// for leaving.
TEST_F(GridTest, ClosingTheEditorOrTheListNeverLetsTheKeyboardOut) {
  Make(3, kLookupFields);
  QWidget* g = GridWidget();
  std::vector<std::string> outside;
  const auto watch =
      QObject::connect(qApp, &QApplication::focusChanged, [&](QWidget*, QWidget* now) {
        if (now && now != g && !g->isAncestorOf(now) && now->window() == g->window())
          outside.push_back(now->metaObject()->className());
      });
  auto list = [] { return QApplication::activePopupWidget(); };
  const std::vector<std::pair<const char*, std::function<void()>>> ways = {
      {"Escape", [&] { Key(Qt::Key_F2), Key(Qt::Key_Escape); }},
      {"Escape after typing", [&] { Key(Qt::Key_F2), Type("zz"), Key(Qt::Key_Escape); }},
      {"Enter", [&] { Key(Qt::Key_F2), Key(Qt::Key_Return); }},
      {"Enter in the list",
       [&] {
         Key(Qt::Key_End), Key(Qt::Key_F2), Key(Qt::Key_Down, Qt::AltModifier);
         QTest::keyClick(list(), Qt::Key_Down), QTest::keyClick(list(), Qt::Key_Return);
         Key(Qt::Key_Return);
       }},
      {"Escape in the list",
       [&] {
         Key(Qt::Key_F2), Key(Qt::Key_Down, Qt::AltModifier);
         QTest::keyClick(list(), Qt::Key_Escape), Key(Qt::Key_Escape);
       }},
      {"Escape on an untouched new record",
       [&] {
         Key(Qt::Key_Home), Key(Qt::Key_End, Qt::ControlModifier), Key(Qt::Key_Down);
         Key(Qt::Key_F2), Key(Qt::Key_Return);
         EXPECT_EQ(Table()->State(), dsInsert);  // Enter leaves the new record open
         Key(Qt::Key_Escape);
       }},
  };
  for (const auto& [name, way] : ways) {
    SCOPED_TRACE(name);
    way();
    QApplication::processEvents();
    EXPECT_EQ(list(), nullptr);
    EXPECT_TRUE(outside.empty()) << outside.front();
    EXPECT_EQ(KeyTarget()->window(), g->window());
    outside.clear();
  }
  QObject::disconnect(watch);
}
