// The about window as its layout builds it: the four labels, the two link clicks and their
// hints, several windows at one place, scroll bars on a small window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHelpEvent>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <memory>
#include <string>

#include "about/About.h"
#include "platform/vcl/Label.h"
#include "platform/vcl/Register.h"
#include "resources/Links.h"

namespace {

// Program text is in code page 936 and the literals here are UTF-8, so both sides are compared as
// UTF-8.
std::string U8(const AnsiString& s) { return s.ToUtf8(); }

// Component classes are registered once for the whole suite; each test then gets its own
// application object and one about window, which stays hidden until the test shows it.
class AboutTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterVclComponents(); }
  void SetUp() override {
    app_ = std::make_unique<TApplication>();
    form_ = CreateWindow<TaboutForm>(nullptr);
  }
  void TearDown() override {
    // The window was created without an owner, so the fixture deletes it, and does so while the
    // application object still exists.
    delete form_;
    app_.reset();
  }
  // Gives null for a component that is not a TLabel.
  TLabel* Label(const char* name) const {
    return dynamic_cast<TLabel*>(form_->FindComponent(AnsiString(name)));
  }
  // This cast is unchecked: it relies on the widget behind a TLabel being a QLabel.
  QLabel* QtLabel(const char* name) const { return static_cast<QLabel*>(Label(name)->Widget()); }

  std::unique_ptr<TApplication> app_;
  TaboutForm* form_ = nullptr;
};

TEST_F(AboutTest, TheWindowIsHiddenUntilShownAndStandsAtItsDesignedPlace) {
  EXPECT_FALSE(form_->Widget()->isVisible());
  EXPECT_EQ(U8(form_->Caption()), "关于");
  // QRect takes x, y, width and height, so the corner is at (236, 137) and the size is 544 by 375.
  EXPECT_EQ(form_->BoundsRect(), QRect(236, 137, 544, 375));
  // A second window stands exactly on the first.
  std::unique_ptr<TaboutForm> second(CreateWindow<TaboutForm>(nullptr));
  form_->Show();
  second->Show();
  // Pending events are handled first, so that the positions are read after both windows have been
  // shown.
  QApplication::processEvents();
  EXPECT_EQ(form_->Widget()->pos(), QPoint(236, 137));
  EXPECT_EQ(second->Widget()->pos(), form_->Widget()->pos());
  EXPECT_TRUE(form_->Widget()->isVisible());
}

TEST_F(AboutTest, TheLabelsShowTheirTextsInTheirFontsAndTheLinksTheirHints) {
  struct Case {
    const char* name;
    QPoint at;
    std::string text;
    bool link;
    std::string hint;
  };
  // The link texts and hints are built from the settings, so a changed address or name needs no
  // change here.
  const Case cases[] = {
      {"Label1", {80, 24}, "", false, ""},
      {"Label2", {80, 72}, "", false, ""},
      {"Label3", {80, 128}, U8(links::AuthorMail()), true, "Mailto " + U8(links::AuthorName())},
      {"Label4",
       {80, 192},
       "欢迎浏览" + U8(links::MakerWebHost()),
       true,
       U8(links::MakerWebHost())},
  };
  // Empty on a machine without Chinese fonts; the family check below is then left out, since no
  // font could pass it.
  const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QLabel* q = QtLabel(c.name);
    EXPECT_EQ(Label(c.name)->BoundsRect().topLeft(), c.at);
    EXPECT_EQ(q->text().toStdString(), c.text);
    EXPECT_EQ(q->textFormat(), Qt::PlainText);
    EXPECT_FALSE(q->wordWrap());
    EXPECT_EQ(q->font().pixelSize(), 16);
    EXPECT_EQ(q->font().underline(), c.link);
    EXPECT_FALSE(q->font().bold());
    EXPECT_EQ(q->palette().color(QPalette::WindowText),
              c.link ? QColor(0, 0, 255) : ColorToQColor(clWindowText));
    EXPECT_EQ(q->toolTip().toStdString(), c.hint);
    // "宋体" is drawn in a Chinese font of this machine.
    if (!chinese.isEmpty()) {
      // QFontInfo names the font really used for drawing, whereas the label's own font would only
      // repeat the family that was asked for.
      EXPECT_TRUE(chinese.contains(QFontInfo(q->font()).family()));
    }
    // The links take the width of their whole text: nothing is cut.
    if (c.link) {
      EXPECT_GE(Label(c.name)->Width(), q->fontMetrics().horizontalAdvance(q->text()));
    }
  }
}

TEST_F(AboutTest, OnlyTheLinkLabelsShowATooltip) {
  form_->Show();
  QApplication::processEvents();
  // Label2 comes last so that a label without a hint is also tried straight after one that showed
  // its tooltip.
  for (const char* name : {"Label1", "Label3", "Label4", "Label2"}) {
    SCOPED_TRACE(name);
    QWidget* w = Label(name)->Widget();
    QToolTip::hideText();
    // Hiding can take effect late, and a tooltip left from the previous label would spoil this
    // label's result.
    ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
    // Sending the event directly spares the test from resting the pointer on the label. The same
    // point is given in label and in screen coordinates.
    QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(w, &help);
    const bool link = std::string(name) == "Label3" || std::string(name) == "Label4";
    QApplication::processEvents();
    EXPECT_EQ(QToolTip::isVisible(), link);
    if (link) {
      EXPECT_EQ(QToolTip::text(), w->toolTip());
    }
  }
  QToolTip::hideText();
}

TEST_F(AboutTest, EachLinkClickAsksTheOpenerOnceForTheWindow) {
  shell::RecordingOpener opener(/*accept=*/false);  // a link nothing can open changes nothing
  form_->Show();
  QApplication::processEvents();
  const auto click = [&](const char* name) {
    QTest::mouseClick(Label(name)->Widget(), Qt::LeftButton, {}, QPoint(3, 3));
  };
  click("Label1");
  click("Label2");
  // Checked before any link is clicked, so that the three requests below can only come from Label3
  // and Label4.
  EXPECT_TRUE(opener.Requests().empty());

  click("Label3");
  click("Label4");
  // A repeated click must send a request of its own: one from Label3 and two from Label4 make
  // three.
  click("Label4");
  // A wrong count ends the test here, because the indexes below would run past a shorter list.
  ASSERT_EQ(opener.Requests().size(), 3u);
  EXPECT_EQ(opener.Requests()[0].file, AnsiString("mailto:") + links::AuthorMail());
  EXPECT_EQ(opener.Requests()[1].file, links::MakerWebAddress());
  EXPECT_EQ(opener.Requests()[2].file, links::MakerWebAddress());
  for (const shell::Request& r : opener.Requests()) {
    EXPECT_EQ(r.owner, form_->Widget()) << "the window, never the label";
    EXPECT_EQ(r.showCmd, SW_SHOWNORMAL);
  }
  EXPECT_TRUE(form_->Widget()->isVisible());
  EXPECT_EQ(QtLabel("Label3")->text().toStdString(), U8(links::AuthorMail()));
}

TEST_F(AboutTest, ASmallWindowScrollsToItsLabels) {
  form_->Show();
  QApplication::processEvents();
  auto* area =
      qobject_cast<QScrollArea*>(static_cast<QMainWindow*>(form_->Widget())->centralWidget());
  ASSERT_NE(area, nullptr);
  int right = 0;
  // QRect::right() is x + width - 1, so one is added to get the edge just past the label: at x 80
  // with width 100 it gives 179, and the edge is 180.
  for (const char* name : {"Label1", "Label2", "Label3", "Label4"})
    right = std::max(right, Label(name)->BoundsRect().right() + 1);
  const int bottom = Label("Label4")->BoundsRect().bottom() + 1;
  // Without bars at the designed size, the ones seen later must come from the shrinking.
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  EXPECT_FALSE(area->verticalScrollBar()->isVisible());

  // Both sides end 20 pixels short of the labels, so each bar is needed for its own direction and
  // not merely because the other bar takes up room.
  form_->SetClientWidth(right - 20);
  form_->SetClientHeight(bottom - 20);
  QApplication::processEvents();
  EXPECT_TRUE(area->horizontalScrollBar()->isVisible());
  EXPECT_TRUE(area->verticalScrollBar()->isVisible());
  EXPECT_EQ(Label("Label4")->BoundsRect().topLeft(), QPoint(80, 192)) << "labels keep their place";

  // Maximizing makes the window wider than the labels again, so the horizontal bar has to
  // disappear; the vertical one is not checked.
  form_->SetWindowState(wsMaximized);
  QApplication::processEvents();
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  EXPECT_EQ(Label("Label1")->BoundsRect().topLeft(), QPoint(80, 24));
}

}  // namespace
