// The dialog layer on screen: stacking order, pause counts, the refusal of empty input, typed Chinese.
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include "tests/ui/screen_fixture.h"
#include "ui/scroll_rule.h"

namespace qf::testing {
namespace {

using DialogsOnScreen = ScreenTest;

// A tap once the open dialogs have been on screen long enough to take it.
void Click(QPushButton* button) {
  // A failed ASSERT returns from this helper alone, so the calling test runs on after a missing or
  // hidden button.
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible()) << "the button is not on screen";
  // A box ignores presses until it has been up for the answer delay. Advancing the manager by
  // exactly that much spares each test from running the frames, and without it the click below
  // would be swallowed.
  SupportManager::instance->Advance(SupportManager::kAnswerDelay);
  QTest::mouseClick(button, Qt::LeftButton);
}

// A key press once the open dialogs have been on screen long enough to take it.
void Key(QWidget* target, Qt::Key key) {
  SupportManager::instance->Advance(SupportManager::kAnswerDelay);
  QTest::keyClick(target, key);
}

// The one test here that presses without Click() or Key(), since those helpers skip the very delay
// it measures.
TEST_F(DialogsOnScreen, ATapOnAJustOpenedBoxIsIgnoredUntilItHasBeenUpAThirdOfASecond) {
  int answers = 0;
  // Both callbacks raise the same counter, so 0 shows that neither answer ran and 1 that exactly
  // one did, exactly once.
  sm->SetConfirm(
      "event", "", [&] { ++answers; }, [&] { ++answers; });
  Frame();
  QTest::mouseClick(Top()->sureButton(), Qt::LeftButton);  // the click meant for the button beneath
  QTest::keyClick(Top(), Qt::Key_Return);
  Frame();
  EXPECT_EQ(answers, 0);
  ASSERT_EQ(DrawnTitles(), (std::vector<std::string>{"event"}));
  // With the two frames already run since the box opened this makes 20 frames of 1/60 s, a third
  // of a second in all.
  for (int i = 0; i < 18; ++i) Frame();  // 0.3 s of frames
  QTest::mouseClick(Top()->cancelButton(), Qt::LeftButton);
  Frame();
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(Sheets().empty());
}

// Each row is a label, a left value and a right value, and the cells are found by object name as
// row, then column, both from 0. The row {"Age", "30", "41"} is row 1, so compareCell1_0 holds
// "Age" and compareCell1_2 holds "41".
TEST_F(DialogsOnScreen, AComparisonIsDrawnAsTwoColumnsUnderTheText) {
  sm->SetCompare("which", "pick one", {"Left", "Right"}, {{"Cash", "¥1", "¥2"}, {"Age", "30", "41"}}, "Keep", "Take",
                 [] {});
  Frame();
  ui::DialogSheet* sheet = Top();
  ASSERT_NE(sheet, nullptr);
  // A missing label reads as "(none)", so a renamed or undrawn cell fails the comparison with a
  // readable text instead of dereferencing null.
  auto cell = [&](const char* name) {
    auto* l = sheet->findChild<QLabel*>(QString::fromLatin1(name));
    return l ? l->text().toStdString() : std::string("(none)");
  };
  EXPECT_EQ(cell("compareHeading0"), "Left");
  EXPECT_EQ(cell("compareHeading1"), "Right");
  EXPECT_EQ(cell("compareCell1_0"), "Age");
  EXPECT_EQ(cell("compareCell1_2"), "41");
  auto* left = sheet->findChild<QLabel*>(QStringLiteral("compareCell0_1"));
  auto* right = sheet->findChild<QLabel*>(QStringLiteral("compareCell0_2"));
  ASSERT_TRUE(left && right);
  // Both positions are mapped into the sheet's coordinates, because a widget's own x() and y() are
  // relative to its direct parent and need not be comparable.
  EXPECT_LT(left->mapTo(sheet, QPoint()).x(), right->mapTo(sheet, QPoint()).x()) << "side by side";
  EXPECT_EQ(left->mapTo(sheet, QPoint()).y(), right->mapTo(sheet, QPoint()).y());
  EXPECT_EQ(sheet->cancelButton()->text().toStdString(), "Keep");
  EXPECT_EQ(sheet->sureButton()->text().toStdString(), "Take");
}

// Each open box holds one pause count, so two alerts add 2 and the count falls by one per closing.
// It is compared with the value at the start, which keeps the test independent of any pause
// already held.
TEST_F(DialogsOnScreen, StackedAlertsAreDrawnInOrderAndHoldTheClockUntilBothClose) {
  const int base = dm->pause();
  sm->SetAlert("first", "one");
  sm->SetAlert("second", "two");
  Frame();
  EXPECT_EQ(DrawnTitles(), (std::vector<std::string>{"first", "second"}));
  EXPECT_TRUE(Top()->top());
  EXPECT_FALSE(Sheets().front()->top()) << "only the newest box takes presses";
  EXPECT_EQ(dm->pause(), base + 2);

  Click(Top()->sureButton());
  Frame();
  EXPECT_EQ(DrawnTitles(), (std::vector<std::string>{"first"}));
  EXPECT_EQ(dm->pause(), base + 1);
  Click(Top()->sureButton());
  Frame();
  EXPECT_TRUE(Sheets().empty());
  EXPECT_FALSE(Layer()->isVisible());
  EXPECT_EQ(dm->pause(), base);
}

// The answer's callback opens a new box while the confirmation is being answered. Closing the
// confirmation must remove that box alone, not whichever one is on top by then.
TEST_F(DialogsOnScreen, ConfirmWhoseSureOpensAnAlertLeavesExactlyThatAlert) {
  const int base = dm->pause();
  struct Case {
    bool pressSure;
    std::vector<std::string> after;
  };
  const Case cases[] = {{true, {"from sure"}}, {false, {"from cancel"}}};
  for (const Case& c : cases) {
    sm->SetConfirm(
        "ask", "sure?", [this] { sm->SetAlert("from sure", ""); }, [this] { sm->SetAlert("from cancel", ""); });
    Frame();
    ASSERT_EQ(DrawnTitles(), (std::vector<std::string>{"ask"}));
    EXPECT_EQ(Top()->cancelButton()->text().toStdString(), Text("Main.cancelButton"));
    EXPECT_EQ(Top()->sureButton()->text().toStdString(), Text("Main.sureButton"));
    Click(c.pressSure ? Top()->sureButton() : Top()->cancelButton());
    Frame();
    EXPECT_EQ(DrawnTitles(), c.after);
    // The confirmation has given its count back and the new alert has taken one: base + 1, where a
    // leaked count would show as base + 2.
    EXPECT_EQ(dm->pause(), base + 1);
    // Closed through the manager by id, not by a press, so the answer delay plays no part. The
    // next case needs the stack empty and the count back at base.
    sm->CloseAlert(sm->Top()->id);
    Frame();
    EXPECT_EQ(dm->pause(), base);
  }
}

// Refusing empty input stacks an alert over the input box and leaves that box open, so the same
// sheet is pressed again and again through one pointer until it accepts a text.
TEST_F(DialogsOnScreen, EmptyInputIsRefusedAboveTheBoxAndTypedChineseIsPassedOn) {
  const int base = dm->pause();
  std::vector<std::string> received;
  sm->SetInputConfirm("name", "type a name", [&](const std::string& s) { received.push_back(s); }, {});
  Frame();
  ui::DialogSheet* input = Top();
  ASSERT_NE(input->input(), nullptr);
  EXPECT_EQ(input->input()->placeholderText().toStdString(), Text("Main.inputTip"));
  EXPECT_TRUE(input->input()->testAttribute(Qt::WA_InputMethodEnabled));

  Click(input->sureButton());
  Frame();
  EXPECT_EQ(DrawnTitles(), (std::vector<std::string>{"name", "Can't Be Empty"}));
  Click(input->sureButton());  // covered by the refusal: answered from the top down, so ignored
  Frame();
  EXPECT_EQ(Sheets().size(), 2u);
  EXPECT_TRUE(received.empty());

  // Round 0 closes the first refusal and presses sure again on the still empty field, which brings
  // a second one. Round 1 closes that and stops, leaving just the input box for the typing below.
  for (int round = 0; round < 2; ++round) {
    Click(Top()->sureButton());
    Frame();
    ASSERT_EQ(Top(), input) << "the input box stays open after the refusal";
    EXPECT_TRUE(input->input()->text().isEmpty()) << "its text field is unchanged";
    if (round == 0) {
      Click(input->sureButton());
      Frame();
      EXPECT_EQ(DrawnTitles(), (std::vector<std::string>{"name", "Can't Be Empty"}));
    }
  }
  EXPECT_EQ(dm->pause(), base + 1) << "the input box still holds its count";

  // An input method commits Chinese text as one string.
  input->input()->setFocus();
  QInputMethodEvent typed;
  // The trailing blank is deliberate: it would be lost if the text were trimmed anywhere between
  // the field and the callback.
  typed.setCommitString(QStringLiteral("青枫 "));
  // sendEvent() delivers at once and does not take ownership, so an event on the stack is fine and
  // the field can be read on the next line.
  QApplication::sendEvent(input->input(), &typed);
  EXPECT_EQ(input->input()->text(), QStringLiteral("青枫 "));
  Click(input->sureButton());
  Frame();
  EXPECT_EQ(received, (std::vector<std::string>{"青枫 "})) << "blanks are passed on unchanged";
  EXPECT_TRUE(Sheets().empty());
  EXPECT_EQ(dm->pause(), base);
}

TEST_F(DialogsOnScreen, ScrollingAlertAreaFollowsTheTextOverThirteenAndAHalf) {
  const std::string text = Text("privacyPolicy");
  // Guards the test itself: with a short text the area would have nothing to scroll and the last
  // check could not hold.
  ASSERT_GT(text.size(), 500u);
  sm->SetScrollAlert("long", text);
  // The same text in a plain alert, so any difference between the sheets comes from the kind of
  // box. Sheets are listed oldest first, which makes the scrolling one index 0.
  sm->SetAlert("plain", text);
  Frame();
  auto sheets = Sheets();
  ASSERT_EQ(sheets.size(), 2u);
  ui::DialogSheet* scrolling = sheets[0];
  ui::DialogSheet* plain = sheets[1];
  ASSERT_NE(scrolling->infoContent(), nullptr);
  EXPECT_EQ(plain->scroll(), nullptr) << "a plain alert has no scroll area";
  EXPECT_EQ(plain->infoContent(), nullptr);

  const ui::ScaledText* info = scrolling->scaledInfo();
  ASSERT_NE(info, nullptr);
  const int width = info->width();
  // Wrapped text grows taller as it gets narrower, so the expected height is measured with the
  // label's own font and width.
  const float preferred = ui::PreferredTextHeight(info->text(), info->font(), width);
  EXPECT_GT(preferred, 13.5f * 400) << "laid out in text units, 13.5 times the shown size";
  // Rounded up so that the last line is not cut: 5401 text units / 13.5 is 400.07, which gives a
  // height of 401.
  EXPECT_EQ(scrolling->infoContent()->height(), int(std::ceil(preferred / 13.5f)));
  EXPECT_EQ(scrolling->infoContent()->height(), info->height()) << "the area holds the whole text";
  EXPECT_LT(scrolling->scroll()->height(), scrolling->infoContent()->height()) << "a long text scrolls";
}

TEST_F(DialogsOnScreen, EnterConfirmsAndEscapeCancelsEveryKindOfBox) {
  struct Case {
    int kind;  // 0 alert, 1 confirm, 2 input
    Qt::Key key;
    const char* answer;
  };
  // Qt reports the main Return key and the keypad Enter as different keys, so both appear among
  // the cases. An alert has a single callback, hence the same answer for Return and Escape.
  const Case cases[] = {{0, Qt::Key_Return, "closed"}, {0, Qt::Key_Escape, "closed"},    {1, Qt::Key_Enter, "sure"},
                        {1, Qt::Key_Escape, "cancel"}, {2, Qt::Key_Return, "typed:Ada"}, {2, Qt::Key_Escape, "cancel"}};
  for (const Case& c : cases) {
    std::string answer;
    if (c.kind == 0) sm->SetAlert("a", "b", [&] { answer = "closed"; });
    if (c.kind == 1)
      sm->SetConfirm(
          "a", "b", [&] { answer = "sure"; }, [&] { answer = "cancel"; });
    if (c.kind == 2)
      sm->SetInputConfirm(
          "a", "b", [&](const std::string& t) { answer = "typed:" + t; }, [&] { answer = "cancel"; });
    Frame();
    ASSERT_NE(Top(), nullptr);
    // An empty field would be refused and the box would stay open, so the input cases need some
    // text before Return.
    if (Top()->input()) Top()->input()->setText(QStringLiteral("Ada"));
    // Keys reach the box from whichever of its controls has the focus.
    QWidget* target = Top()->input() ? static_cast<QWidget*>(Top()->input()) : Top()->sureButton();
    Key(target, c.key);
    Frame();
    EXPECT_EQ(answer, c.answer) << "kind " << c.kind << " key " << c.key;
    EXPECT_TRUE(Sheets().empty());
  }
}

// A box that destroys something opens with Cancel in focus and drawn as the main button: Enter
// cancels, and only a deliberate move to the red button (Tab, a tap) destroys.
TEST_F(DialogsOnScreen, ADestroyingBoxAnswersEnterWithCancel) {
  // Keyboard focus belongs to the active window, so QApplication::focusWidget() is dependable only
  // once the window is active.
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  struct Case {
    bool compare;  // the side-by-side question of a download, else a plain confirmation
    int tabs;      // Tab presses before Enter
    const char* answer;
  };
  // A confirmation has two Tab stops and starts on cancel: one Tab reaches sure, and a second
  // wraps round to cancel again.
  for (const Case c : {Case{false, 0, "cancel"}, Case{false, 1, "sure"}, Case{false, 2, "cancel"},
                       Case{true, 0, "cancel"}, Case{true, 1, "sure"}}) {
    SCOPED_TRACE(std::string(c.compare ? "compare" : "confirm") + ", tabs " + std::to_string(c.tabs));
    std::string answer;
    if (c.compare) {
      sm->SetCompare(
          "which", "pick", {"Here", "Cloud"}, {{"Cash", "1", "2"}}, "Keep", "Replace", [&] { answer = "sure"; },
          [&] { answer = "cancel"; }, /*destructive=*/true);
    } else {
      sm->SetDestructiveConfirm(
          "Delete?", "gone for good", "Delete", [&] { answer = "sure"; }, [&] { answer = "cancel"; });
    }
    Frame();
    ASSERT_NE(Top(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), Top()->cancelButton());
    EXPECT_EQ(Top()->cancelButton()->property("role").toString(), QStringLiteral("primary"));
    EXPECT_EQ(Top()->sureButton()->property("role").toString(), QStringLiteral("danger"));
    EXPECT_EQ(Top()->sureButton()->text(), c.compare ? QStringLiteral("Replace") : QStringLiteral("Delete"));
    // The focus widget is read afresh for each press, since every Tab moves it.
    for (int i = 0; i < c.tabs; ++i) Key(QApplication::focusWidget(), Qt::Key_Tab);
    Key(QApplication::focusWidget(), Qt::Key_Return);
    Frame();
    EXPECT_EQ(answer, c.answer);
    EXPECT_TRUE(Sheets().empty());
  }
  // Any other confirmation keeps its sure as the answer to Enter.
  std::string answer;
  sm->SetConfirm(
      "Go?", "", [&] { answer = "sure"; }, [&] { answer = "cancel"; });
  Frame();
  EXPECT_EQ(QApplication::focusWidget(), Top()->sureButton());
  Key(QApplication::focusWidget(), Qt::Key_Return);
  // Checked without another Frame(): the callback has already run when the key press returns.
  EXPECT_EQ(answer, "sure");
}

TEST_F(DialogsOnScreen, TheFieldHasTheFocusAndTabStaysInsideTheBox) {
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
  // Stands for whatever held the focus before the box opened. It is also a Tab stop outside the
  // box, so it would turn up in the list below if Tab could leave the box.
  auto* before = new QPushButton(QStringLiteral("before"), window.get());
  before->show();
  before->setFocus();
  sm->SetInputConfirm(
      "Name", "", [](const std::string&) {}, [] {});
  Frame();
  ASSERT_NE(Top(), nullptr);
  EXPECT_EQ(QApplication::focusWidget(), Top()->input()) << "the naming field takes the keys at once";
  std::vector<QWidget*> seen;
  // Three stops and four presses: cancel, sure, the field, then cancel again, which proves the
  // wrap and leaves the focus where the Return press below needs it.
  for (int i = 0; i < 4; ++i) {
    Key(QApplication::focusWidget(), Qt::Key_Tab);
    seen.push_back(QApplication::focusWidget());
  }
  EXPECT_EQ(seen,
            (std::vector<QWidget*>{Top()->cancelButton(), Top()->sureButton(), Top()->input(), Top()->cancelButton()}));
  // Enter on the focused cancel button cancels rather than confirms.
  Key(QApplication::focusWidget(), Qt::Key_Return);
  Frame();
  EXPECT_TRUE(Sheets().empty());
  EXPECT_EQ(QApplication::focusWidget(), before) << "the keys go back where they were";
}

TEST_F(DialogsOnScreen, EscapeThatClosesABoxIsNoHalfOfAQuit) {
  sm->SetAlert("first", "one");
  sm->SetAlert("second", "two");
  Frame();
  for (int i = 0; i < 2; ++i) {
    ASSERT_NE(Top(), nullptr);
    // Top() is read anew each round: the first Escape closes "second", the next one "first".
    Key(Top()->sureButton(), Qt::Key_Escape);
    Frame();
  }
  EXPECT_TRUE(Sheets().empty());
  EXPECT_EQ(quits, 0) << "two quick presses that closed two boxes do not quit";
}

}  // namespace
}  // namespace qf::testing
