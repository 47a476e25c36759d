// The banner of the main window as its layout builds it: the picture and the two link buttons
// taking turns on each tick, and each click handing one link to the desktop's opener.
//
// The main window is built from the banner's part of its real layout only (the strip and the
// timer), so that no table is opened.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

#include "platform/vcl/Button.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Image.h"
#include "platform/vcl/Panel.h"
#include "platform/vcl/Register.h"
#include "platform/vcl/Timer.h"
#include "register/AssetMain.h"
#include "resources/Links.h"

namespace fs = std::filesystem;

namespace {

std::string U8(const AnsiString& s) { return s.ToUtf8(); }

// The block of one component at the top level of a layout, from its "object" line to its
// "end" line.
std::string TopLevelBlock(const std::string& layout, const std::string& head) {
  const auto at = layout.find("\n  " + head + "\n");
  if (at == std::string::npos) return {};
  const auto end = layout.find("\n  end\n", at + 1);
  if (end == std::string::npos) return {};
  return layout.substr(at + 1, end + 7 - (at + 1));
}

std::string BannerLayout() {
  QFile f(":/layouts/assetmain.dfm");
  if (!f.open(QIODevice::ReadOnly)) return {};
  const std::string layout = f.readAll().toStdString();
  const std::string panel = TopLevelBlock(layout, "object Panel1: TPanel");
  const std::string timer = TopLevelBlock(layout, "object Timer1: TTimer");
  if (panel.empty() || timer.empty()) return {};
  return "object mainForm: TmainForm\n  ClientWidth = 619\n  ClientHeight = 390\n" + panel + timer +
         "end\n";
}

class MainBannerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RegisterVclComponents(); }
  void SetUp() override {
    app_ = std::make_unique<TApplication>();
    const std::string layout = BannerLayout();
    ASSERT_FALSE(layout.empty()) << "the main window's layout has the banner strip and timer";
    form_.reset(CreateWindowFromText<TmainForm>(nullptr, layout));
    form_->Show();
    QApplication::processEvents();
  }
  void TearDown() override {
    form_.reset();
    app_.reset();
  }
  bool PictureShown() const { return form_->Image1->Widget()->isVisible(); }
  bool ButtonsShown() const {
    return form_->Button1->Widget()->isVisible() && form_->Button2->Widget()->isVisible();
  }
  bool ButtonsHidden() const {
    return !form_->Button1->Widget()->isVisible() && !form_->Button2->Widget()->isVisible();
  }
  void Click(TControl* c) { QTest::mouseClick(c->Widget(), Qt::LeftButton, {}, QPoint(4, 4)); }

  std::unique_ptr<TApplication> app_;
  std::unique_ptr<TmainForm> form_;
};

TEST_F(MainBannerTest, EachTickSwapsThePictureAndTheButtons) {
  // The layout leaves the timer at the platform's defaults, and it runs from the start.
  EXPECT_EQ(form_->Timer1->Interval(), 1000u);
  EXPECT_TRUE(form_->Timer1->Enabled());
  EXPECT_TRUE(form_->Timer1->Running());
  form_->Timer1->SetEnabled(false);  // the test gives the ticks itself

  EXPECT_TRUE(ButtonsShown());
  EXPECT_FALSE(PictureShown());
  for (int tick = 1; tick <= 4; ++tick) {
    SCOPED_TRACE(tick);
    form_->Timer1->Timer();
    EXPECT_EQ(PictureShown(), tick % 2 == 1);
    EXPECT_EQ(tick % 2 == 1 ? ButtonsHidden() : ButtonsShown(), true);
  }

  // Only the picture decides: buttons hidden by someone else come back with the next tick.
  form_->Button2->Hide();
  form_->Timer1->Timer();
  EXPECT_TRUE(PictureShown());
  EXPECT_TRUE(ButtonsHidden());
  form_->Timer1->Timer();
  EXPECT_TRUE(ButtonsShown());
}

TEST_F(MainBannerTest, TheStripShowsTheHostAndTheMailAddressInLinkFonts) {
  EXPECT_EQ(form_->Panel1->Height(), 33);
  EXPECT_EQ(form_->Panel1->Align(), alTop);
  EXPECT_EQ(U8(form_->Panel1->Caption()), "  ");
  EXPECT_EQ(form_->Image1->BoundsRect(), QRect(7, 3, 329, 23));
  EXPECT_EQ(form_->Button1->BoundsRect(), QRect(1, 2, 153, 25));
  EXPECT_EQ(form_->Button2->BoundsRect(), QRect(159, 1, 177, 25));

  // The picture: the bitmap of the host, always stretched over the whole image.
  EXPECT_EQ(form_->Image1->Picture().size(), QSize(235, 28));
  EXPECT_FALSE(form_->Image1->Picture().hasAlphaChannel());
  EXPECT_TRUE(form_->Image1->Stretch());
  EXPECT_EQ(form_->Image1->PictureRect(), QRect(0, 0, 329, 23));

  // The captions are display texts: "Mailto " is not the link's "mailto:".
  auto* b1 = static_cast<QPushButton*>(form_->Button1->Widget());
  auto* b2 = static_cast<QPushButton*>(form_->Button2->Widget());
  EXPECT_EQ(b1->text().toStdString(), U8(links::MakerWebHost()) + " ");
  EXPECT_EQ(b2->text().toStdString(), "Mailto " + U8(links::AuthorMail()));
  for (QPushButton* b : {b1, b2}) {
    EXPECT_TRUE(b->font().underline());
    EXPECT_FALSE(b->font().bold());
    EXPECT_FALSE(b->font().italic());
    EXPECT_EQ(b->font().pixelSize(), 11);
  }
  EXPECT_EQ(form_->Button1->Font()->Charset(), GB2312_CHARSET);
  EXPECT_EQ(form_->Button2->Font()->Charset(), DEFAULT_CHARSET);
  EXPECT_EQ(b1->palette().color(QPalette::ButtonText), ColorToQColor(clHotLight));
  EXPECT_EQ(b2->palette().color(QPalette::ButtonText), QColor(0, 0, 255));
}

TEST_F(MainBannerTest, EveryClickHandsItsLinkToTheOpenerOnceForTheMainWindow) {
  form_->Timer1->SetEnabled(false);
  shell::RecordingOpener opener(/*accept=*/false);  // nothing to open it: nothing changes
  Click(form_->Button1);
  Click(form_->Button2);
  Click(form_->Button2);
  form_->Timer1->Timer();
  Click(form_->Image1);
  // While the picture shows, a click where the mail button stands reaches the picture.
  const QPoint atMail = form_->Button2->BoundsRect().center();
  EXPECT_EQ(form_->Panel1->Widget()->childAt(atMail), form_->Image1->Widget());

  const AnsiString web = links::MakerWebAddress();
  const AnsiString mail = AnsiString("mailto:") + links::AuthorMail();
  ASSERT_EQ(opener.Requests().size(), 4u);
  EXPECT_EQ(opener.Requests()[0].file, web);
  EXPECT_EQ(opener.Requests()[1].file, mail);
  EXPECT_EQ(opener.Requests()[2].file, mail);
  EXPECT_EQ(opener.Requests()[3].file, web);
  for (const shell::Request& r : opener.Requests()) {
    EXPECT_EQ(r.owner, form_->Widget()) << "the window's handle, never a control's";
    EXPECT_EQ(r.showCmd, SW_SHOWNORMAL);
  }
  EXPECT_TRUE(PictureShown());
}

// A stand-in xdg-open first on PATH writes down the arguments it was started with.
class MainBannerOpenerTest : public MainBannerTest {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("ld_banner_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    const fs::path script = dir_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } >> '"
                          << (dir_ / "args").string() << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    setenv("PATH", (dir_.string() + ":/usr/bin:/bin").c_str(), 1);
    MainBannerTest::SetUp();
  }
  void TearDown() override {
    MainBannerTest::TearDown();
    setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // What the opener was given once `lines` lines are written.
  std::string Args(std::size_t lines) {
    std::string text;
    for (int i = 0; i < 500; ++i) {
      std::ifstream in(dir_ / "args");
      std::stringstream s;
      s << in.rdbuf();
      text = s.str();
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return text;
  }

  fs::path dir_;
  std::string oldPath_;
};

TEST_F(MainBannerOpenerTest, TheLinkReachesTheDesktopOpenerAsItsOnlyArgument) {
  Click(form_->Button2);
  EXPECT_EQ(Args(2), "1\nmailto:" + U8(links::AuthorMail()) + "\n");
  // Shell syntax in a link is text for the opener, never a command.
  const std::string hostile = "https://www.example.com;touch '" + (dir_ / "ran").string() +
                              "' $(touch " + (dir_ / "ran").string() + ") `id`|id&";
  OpenLink(form_->Widget(), AnsiString(hostile));
  EXPECT_EQ(Args(4), "1\nmailto:" + U8(links::AuthorMail()) + "\n1\n" + hostile + "\n");
  EXPECT_FALSE(fs::exists(dir_ / "ran"));
}

}  // namespace
