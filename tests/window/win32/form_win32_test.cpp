// The Win32 main window as it stands after start-up: its controls, their
// places, captions, tab order, colours and fonts, the first refresh, and
// what the keyboard does in it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/text_win32.h"
#include "win32_test_support.h"
#include "window/form_logic.h"
#include "window/win32/message_box_win32.h"

using namespace orvelta;
using namespace orvelta::testing;

namespace {

// One expected control of the window. The function pointers reach a handle through whichever form
// a test passes in, since the table is built once while each form has handles of its own. Places
// and sizes are design units, so a test puts them through form.scaled() before comparing. The
// placement test walks the rows, and tabControl() looks them up by tab position.
struct ControlRow {
  const char* name;
  HWND (*control)(TForm1&);
  HWND (*label)(TForm1&);  // labelled edits only
  // Null for a control that carries its own caption; the placement test then compares the
  // control's text instead of a label's.
  const char* className;
  const char* text;        // the caption, or the label's text
  int left, top, width, height;
  // Position 4 stands in no row: it belongs to the selected item of the path form group, which
  // tabControl() finds.
  int tab;                 // -1: no tab stop
};

// The window's controls, as their design gives them.
const std::vector<ControlRow>& controlTable() {
  // Built at the first call and shared by the later ones. The lambdas capture nothing, which is
  // what lets them convert to plain function pointers.
  static const std::vector<ControlRow> rows = {
      {"LabeledEdit2", [](TForm1& f) { return f.LabeledEdit2.Edit; }, [](TForm1& f) { return f.LabeledEdit2.Label; },
       "Edit", "Zieldatei \"Foto\" :", 8, 24, 657, 21, 2},
      {"LabeledEdit5", [](TForm1& f) { return f.LabeledEdit5.Edit; }, [](TForm1& f) { return f.LabeledEdit5.Label; },
       "Edit", "Datenzeile \"Foto\" :", 24, 64, 657, 21, 12},
      {"LabeledEdit3", [](TForm1& f) { return f.LabeledEdit3.Edit; }, [](TForm1& f) { return f.LabeledEdit3.Label; },
       "Edit", "Zieldatei \"Serie\" :", 8, 104, 657, 21, 3},
      {"LabeledEdit6", [](TForm1& f) { return f.LabeledEdit6.Edit; }, [](TForm1& f) { return f.LabeledEdit6.Label; },
       "Edit", "Datenzeile \"Serie\" :", 24, 144, 657, 21, 13},
      {"Bevel1", [](TForm1& f) { return f.Bevel1; }, nullptr, "Static", "", 8, 184, 673, 9, -1},
      {"LabeledEdit1", [](TForm1& f) { return f.LabeledEdit1.Edit; }, [](TForm1& f) { return f.LabeledEdit1.Label; },
       "Edit", "Start-Pfad :", 8, 216, 673, 21, 1},
      {"RadioGroup1", [](TForm1& f) { return f.RadioGroup1.Box; }, nullptr, "Button", "Pfade in Zieldateien", 8, 248,
       169, 113, -1},
      {"LabeledEdit4", [](TForm1& f) { return f.LabeledEdit4.Edit; }, [](TForm1& f) { return f.LabeledEdit4.Label; },
       "Edit", "Spalten-Trennzeichen", 248, 264, 25, 21, 5},
      {"Button3", [](TForm1& f) { return f.Button3; }, nullptr, "Button", "?", 584, 280, 99, 25, 9},
      {"CheckBox3", [](TForm1& f) { return f.CheckBox3; }, nullptr, "Button", "Feld f. Dateinamenerweiterung", 248, 296,
       185, 17, 11},
      {"CheckBox1", [](TForm1& f) { return f.CheckBox1; }, nullptr, "Button", "Feld f. Dateigröße erstellen", 248, 320,
       185, 17, 6},
      {"Button1", [](TForm1& f) { return f.Button1; }, nullptr, "Button", "Start", 584, 320, 97, 25, 0},
      {"CheckBox2", [](TForm1& f) { return f.CheckBox2; }, nullptr, "Button",
       "Felder f. Fotoabmessungen (jpg,jpeg,bmp) erstellen (langsam !!)", 248, 344, 345, 17, 7},
      {"Button2", [](TForm1& f) { return f.Button2; }, nullptr, "Button", "Beenden", 584, 360, 99, 25, 10},
      {"CheckBox4", [](TForm1& f) { return f.CheckBox4; }, nullptr, "Button", "Feld f. Erstellungsdatum erzeugen", 248,
       368, 209, 17, 8},
      {"CheckBox5", [](TForm1& f) { return f.CheckBox5; }, nullptr, "Button",
       "Pfade in Anführungszeichen einschließen", 8, 368, 233, 17, 14},
  };
  return rows;
}

// The control of tab position `tab` (the path form group: its selected item).
HWND tabControl(TForm1& form, int tab) {
  // Which radio button holds position 4 changes with the selection, so it is read from the form at
  // each call. This needs the path form values to match the order of the items: pmRelative, the
  // default, is item 1.
  if (tab == 4) return form.RadioGroup1.Items[form.fields().PathForm];
  for (const ControlRow& row : controlTable()) {
    if (row.tab == tab) return row.control(form);
  }
  // Not reached for 0 to 14: the rows hold fourteen of these positions and the group the
  // fifteenth.
  return nullptr;
}

// `list` is the address of the vector that childrenOf() passes along. Returning FALSE would end
// the enumeration after the first child.
BOOL CALLBACK collectChild(HWND child, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
  return TRUE;
}

// EnumChildWindows also descends into children of children, so a control nested in another one is
// counted as well.
std::vector<HWND> childrenOf(HWND window) {
  std::vector<HWND> children;
  EnumChildWindows(window, collectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

// Compares with the whole of `style` instead of testing for a non-zero result, because some styles
// span several bits. A radio button of type 9 shares a bit with BS_GROUPBOX, which is 7: 9 & 7
// gives 1, so it is not taken for a group box.
bool hasStyle(HWND window, LONG_PTR style) { return (GetWindowLongPtrW(window, GWL_STYLE) & style) == style; }

// A control that was never given a font answers WM_GETFONT with null; the structure then stays
// zeroed, and its weight and height of 0 fail the comparisons.
LOGFONTW fontOf(HWND control) {
  LOGFONTW font{};
  GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
  return font;
}

// The selection in UTF-16 units, its end one past the last one selected; a bare caret gives the
// same number twice. The pointers are used because the message's return value has only 16 bits for
// each end.
std::pair<LONG, LONG> selectionOf(HWND edit) {
  DWORD start = 0;
  DWORD end = 0;
  SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  return {static_cast<LONG>(start), static_cast<LONG>(end)};
}

// Gives each test a form of its own, shown and with its waiting messages handled, so that a test
// starts from the state after the first refresh.
class Win32Form : public ::testing::Test {
 protected:
  void SetUp() override {
    form.Show();
    pumpMessages(form);
  }
  TForm1 form;
};

// Collects each handle it checks in `known`, so that the count at the end also notices a control
// that no row describes.
TEST_F(Win32Form, ControlsStandWhereTheirTableSaysWithTheirClassAndCaption) {
  std::vector<HWND> known;
  for (const ControlRow& row : controlTable()) {
    SCOPED_TRACE(row.name);
    HWND control = row.control(form);
    ASSERT_NE(control, nullptr);
    known.push_back(control);
    const RECT place = placeOf(control);
    EXPECT_EQ(place.left, form.scaled(row.left));
    EXPECT_EQ(place.top, form.scaled(row.top));
    EXPECT_EQ(place.right - place.left, form.scaled(row.width));
    EXPECT_EQ(place.bottom - place.top, form.scaled(row.height));
    EXPECT_EQ(classOf(control), row.className);
    // Checked in both directions: a row with tab -1 must not have the style.
    EXPECT_EQ(hasStyle(control, WS_TABSTOP), row.tab >= 0);
    if (row.label == nullptr) {
      EXPECT_EQ(textOf(control), row.text);
      continue;
    }
    // The label: at the field's left edge, 13 high, ending 3 above it.
    HWND label = row.label(form);
    known.push_back(label);
    const RECT labelPlace = placeOf(label);
    EXPECT_EQ(classOf(label), "Static");
    EXPECT_EQ(textOf(label), row.text);
    EXPECT_EQ(labelPlace.left, place.left);
    EXPECT_EQ(labelPlace.bottom - labelPlace.top, form.scaled(13));
    // The field's top is already in pixels, so only the gap is scaled. Unscaled, the label of a
    // field at 24 runs from 8 to 21.
    EXPECT_EQ(labelPlace.bottom, place.top - form.scaled(3));
    EXPECT_FALSE(hasStyle(label, WS_TABSTOP));
  }
  // The radio buttons have no rows of their own. With them the list holds 16 controls, 6 labels
  // and 4 items, 26 handles in all.
  for (HWND item : form.RadioGroup1.Items) known.push_back(item);
  // Nothing else is in the window.
  EXPECT_EQ(childrenOf(form.Handle).size(), known.size());
  EXPECT_TRUE(hasStyle(form.Bevel1, SS_ETCHEDFRAME));
  EXPECT_TRUE(hasStyle(form.RadioGroup1.Box, BS_GROUPBOX));
}

// Takes the first item as the measure: the others must have its height and follow it without a gap
// or an overlap.
TEST_F(Win32Form, PathFormItemsShareTheGroupsHeightInOneColumn) {
  const RECT box = placeOf(form.RadioGroup1.Box);
  const char* captions[] = {"Absolute Pfade", "Relative Pfade", "Relative Pfade (..\\?)", "Relative Pfade (..\\..\\?)"};
  RECT first = placeOf(form.RadioGroup1.Items[0]);
  const LONG height = first.bottom - first.top;
  EXPECT_GT(first.top, box.top + form.scaled(13));  // below the group's caption
  for (int item = 0; item < 4; ++item) {
    SCOPED_TRACE(item);
    HWND button = form.RadioGroup1.Items[item];
    const RECT place = placeOf(button);
    EXPECT_EQ(textOf(button), captions[item]);
    // The button type is a number in the low bits, not a set of flags, so it is masked out and
    // compared as a whole.
    EXPECT_EQ(GetWindowLongPtrW(button, GWL_STYLE) & BS_TYPEMASK, BS_AUTORADIOBUTTON);
    EXPECT_EQ(place.left, first.left);
    EXPECT_EQ(place.top, first.top + item * height);
    EXPECT_EQ(place.bottom - place.top, height);
    EXPECT_GT(place.left, box.left);
    EXPECT_LT(place.right, box.right);
  }
  EXPECT_LE(placeOf(form.RadioGroup1.Items[3]).bottom, box.bottom);
  // Unscaled, the group is 113 high: 113 * 3 / 4 gives 84, so each item must be at least 21 high.
  EXPECT_GE(4 * height, (box.bottom - box.top) * 3 / 4);  // the items fill the group
  // Only the selected item is a tab stop.
  for (int item = 0; item < 4; ++item) EXPECT_EQ(hasStyle(form.RadioGroup1.Items[item], WS_TABSTOP), item == 1);
}

TEST_F(Win32Form, TabOrderRunsFromStartThroughAllFifteenStopsAndWraps) {
  for (int tab = 0; tab < 15; ++tab) {
    SCOPED_TRACE(tab);
    // Each neighbouring pair is walked forwards and then backwards; the remainder closes the ring,
    // as 14 is followed by 15 % 15 = 0.
    EXPECT_EQ(GetNextDlgTabItem(form.Handle, tabControl(form, tab), FALSE), tabControl(form, (tab + 1) % 15));
    EXPECT_EQ(GetNextDlgTabItem(form.Handle, tabControl(form, (tab + 1) % 15), TRUE), tabControl(form, tab));
  }
  // The group is entered at its selected item, wherever the selection went.
  SendMessageW(form.RadioGroup1.Items[3], BM_CLICK, 0, 0);
  // These two fields hold positions 3 and 5, on either side of the group, so both directions must
  // arrive at the newly selected item.
  EXPECT_EQ(GetNextDlgTabItem(form.Handle, form.LabeledEdit3.Edit, FALSE), form.RadioGroup1.Items[3]);
  EXPECT_EQ(GetNextDlgTabItem(form.Handle, form.LabeledEdit4.Edit, TRUE), form.RadioGroup1.Items[3]);
}

TEST_F(Win32Form, IsAFixedToolWindowOfTheGivenClientSizeCentredOnTheDesktop) {
  RECT client{};
  GetClientRect(form.Handle, &client);
  // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
  EXPECT_EQ(client.right, form.scaled(689));
  EXPECT_EQ(client.bottom, form.scaled(397));
  const LONG_PTR style = GetWindowLongPtrW(form.Handle, GWL_STYLE);
  EXPECT_TRUE((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU) != 0);
  EXPECT_EQ(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0);
  EXPECT_NE(GetWindowLongPtrW(form.Handle, GWL_EXSTYLE) & WS_EX_TOOLWINDOW, 0);
  // A window class may name a system colour instead of a brush, given as the colour's index plus
  // one.
  EXPECT_EQ(static_cast<DWORD>(GetClassLongPtrW(form.Handle, GCLP_HBRBACKGROUND)), COLOR_BTNFACE + 1);

  RECT window{};
  GetWindowRect(form.Handle, &window);
  RECT desktop{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0);
  // The sum of two opposite edges is twice the centre, which avoids halving. The 1 allows for an
  // odd remainder: a window 695 wide in an area of 1920 stands at 612, and 612 + 1307 = 1919.
  EXPECT_LE(std::abs((window.left + window.right) - (desktop.left + desktop.right)), 1);
  EXPECT_LE(std::abs((window.top + window.bottom) - (desktop.top + desktop.bottom)), 1);
  EXPECT_TRUE(IsWindowVisible(form.Handle));
}

TEST_F(Win32Form, DisplayFieldsAreReadOnlyGreenWithBoldRedTextAndTheRestUseTheWindowFont) {
  // Serves twice: it gives the screen's resolution for the font height, and it receives the
  // colours the form sets when asked how to paint a field.
  HDC dc = CreateCompatibleDC(nullptr);
  const LOGFONTW windowFont = fontOf(form.Button1);
  EXPECT_LT(windowFont.lfWeight, FW_BOLD);
  // A negative height means the character height without internal leading. At 96 dots per inch, 8
  // * 96 / 72 is rounded to 11, giving -11.
  EXPECT_EQ(windowFont.lfHeight, -MulDiv(8, GetDeviceCaps(dc, LOGPIXELSY), 72));  // 8 points
  // "MS Sans Serif", its TrueType successor, or the system's GUI face
  // where neither is installed.
  LOGFONTW gui{};
  GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof gui, &gui);
  const std::wstring face = windowFont.lfFaceName;
  EXPECT_TRUE(face == L"MS Sans Serif" || face == L"Microsoft Sans Serif" || face == gui.lfFaceName)
      << toUtf8(face);
  for (HWND display : {form.LabeledEdit2.Edit, form.LabeledEdit3.Edit, form.LabeledEdit5.Edit,
                       form.LabeledEdit6.Edit}) {
    // A read-only edit asks its parent for colours with WM_CTLCOLORSTATIC, not WM_CTLCOLOREDIT,
    // hence the message sent below.
    EXPECT_TRUE(hasStyle(display, ES_READONLY));
    const LOGFONTW font = fontOf(display);
    EXPECT_GE(font.lfWeight, FW_BOLD);
    EXPECT_EQ(std::wstring(font.lfFaceName), std::wstring(windowFont.lfFaceName));
    EXPECT_EQ(font.lfHeight, windowFont.lfHeight);
    // What the window answers when the field paints: its text and background colours.
    auto brush = reinterpret_cast<HBRUSH>(
        SendMessageW(form.Handle, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(display)));
    EXPECT_EQ(GetTextColor(dc), RGB(255, 0, 0));
    EXPECT_EQ(GetBkColor(dc), RGB(192, 220, 192));
    LOGBRUSH fill{};
    ASSERT_NE(GetObjectW(brush, sizeof fill, &fill), 0);
    // The brush fills the field around the text and the background colour lies behind the letters;
    // if they differed, the text would stand in a box of another shade.
    EXPECT_EQ(fill.lbColor, RGB(192, 220, 192));
  }
  for (HWND control : {form.LabeledEdit1.Edit, form.LabeledEdit4.Edit, form.LabeledEdit2.Label, form.CheckBox2,
                       form.RadioGroup1.Box, form.RadioGroup1.Items[0]}) {
    // The low 16 style bits mean something different in each window class, so the read-only bit
    // counts only where the control is an edit.
    EXPECT_FALSE(hasStyle(control, ES_READONLY) && classOf(control) == "Edit");
    EXPECT_EQ(fontOf(control).lfWeight, windowFont.lfWeight);
    EXPECT_EQ(fontOf(control).lfHeight, windowFont.lfHeight);
  }
  DeleteDC(dc);
}

TEST_F(Win32Form, FirstRefreshShowsTheTitleTargetsAndPreviewsAndStartHasTheFocus) {
  // defaultStartPath() comes without a final backslash, while the field shows the path with one.
  const std::string start = defaultStartPath() + "\\";
  EXPECT_EQ(textOf(form.Handle), "Orvelta");
  EXPECT_EQ(textOf(form.LabeledEdit1.Edit), start);
  EXPECT_EQ(textOf(form.LabeledEdit2.Edit), start + "Fotos_Vemlo.txt");
  EXPECT_EQ(textOf(form.LabeledEdit3.Edit), start + "Serien_Vemlo.txt");
  EXPECT_EQ(textOf(form.LabeledEdit4.Edit), ";");
  EXPECT_EQ(textOf(form.LabeledEdit5.Edit), "[Pfad]DATEINAME;[Pfad];ERWEITERUNG;BYTES;BREITE;HÖHE;DATEIDATUM");
  EXPECT_EQ(textOf(form.LabeledEdit6.Edit), "[Pfad]");
  EXPECT_EQ(form.fields().PathForm, pmRelative);
  for (HWND ticked : {form.CheckBox1, form.CheckBox2, form.CheckBox3, form.CheckBox4}) {
    EXPECT_EQ(SendMessageW(ticked, BM_GETCHECK, 0, 0), BST_CHECKED);
  }
  EXPECT_EQ(SendMessageW(form.CheckBox5, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(GetFocus(), form.Button1);
}

TEST_F(Win32Form, KeyboardTabsIntoFieldsSelectingTheirTextAndArrowsMoveThePathForm) {
  pressKey(form, VK_TAB);
  ASSERT_EQ(GetFocus(), form.LabeledEdit1.Edit);
  const auto length = static_cast<LONG>(GetWindowTextLengthW(form.LabeledEdit1.Edit));
  EXPECT_EQ(selectionOf(form.LabeledEdit1.Edit), std::make_pair(0L, length));
  // From position 1 over the two target fields at 2 and 3 to the group at 4, entered at its
  // selected item.
  for (int step = 0; step < 3; ++step) pressKey(form, VK_TAB);
  ASSERT_EQ(GetFocus(), form.RadioGroup1.Items[1]);

  // Puts a run's summary in the title, so that finding "Orvelta" there afterwards proves a refresh
  // and not merely a title that never changed.
  SetWindowTextW(form.Handle, L"3 Dateien belegen 9 Byte");
  pressKey(form, VK_DOWN);
  EXPECT_EQ(GetFocus(), form.RadioGroup1.Items[2]);
  EXPECT_EQ(form.fields().PathForm, pmRelativeUp);
  EXPECT_EQ(textOf(form.LabeledEdit6.Edit), "..\\[Pfad]");
  EXPECT_EQ(textOf(form.Handle), "Orvelta");
  // Two steps up, from item 2 over item 1 to item 0.
  pressKey(form, VK_UP);
  pressKey(form, VK_UP);
  EXPECT_EQ(form.fields().PathForm, pmAbsolute);
  EXPECT_EQ(textOf(form.LabeledEdit6.Edit), textOf(form.LabeledEdit1.Edit) + "[Pfad]");

  // Tab from the last stop wraps to "Start"; the space bar on a check box
  // toggles it and refreshes.
  SetFocus(form.CheckBox5);
  pressKey(form, VK_SPACE);
  // The path form is still absolute from the arrow keys above, so the quotes must enclose the
  // start path together with the placeholder.
  EXPECT_EQ(textOf(form.LabeledEdit6.Edit), "\"" + textOf(form.LabeledEdit1.Edit) + "[Pfad]\"");
  pressKey(form, VK_TAB);
  EXPECT_EQ(GetFocus(), form.Button1);
}

TEST_F(Win32Form, EnterOnAFocusedButtonPressesItAndTheHelpBoxShowsTheHelpText) {
  // Has to be there before the key is pressed, as the help box waits for an answer and nobody is
  // at the keyboard.
  BoxCloser closer;
  SetFocus(form.Button3);
  pressKey(form, VK_RETURN);
  const std::vector<SeenBox> boxes = closer.boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, toUtf8(applicationTitleW()));
  // The literal pins the title itself; the comparison before it would also hold if both sides were
  // wrong in the same way.
  EXPECT_EQ(boxes[0].title, "window_win32_tests");
  EXPECT_EQ(boxes[0].text, helpText());
  EXPECT_FALSE(boxes[0].icon);
  // Enter in an edit field presses nothing: there is no default button.
  SetFocus(form.LabeledEdit4.Edit);
  pressKey(form, VK_RETURN);
  // The count still includes the help box from before, so 1 means that Enter opened no further
  // one.
  EXPECT_EQ(closer.boxes().size(), 1u);
}

TEST_F(Win32Form, SeparatorKeepsTheLastCharacterTypedAndEachChangeRefreshes) {
  SetFocus(form.LabeledEdit4.Edit);
  // Sets the caret behind the present ";", so the typed comma is added to it and the field itself
  // has to drop the older character.
  SendMessageW(form.LabeledEdit4.Edit, EM_SETSEL, 1, 1);
  SetWindowTextW(form.Handle, L"1 Dateien belegen 1 Byte");
  typeText(form, ",");
  EXPECT_EQ(textOf(form.LabeledEdit4.Edit), ",");
  EXPECT_EQ(selectionOf(form.LabeledEdit4.Edit), std::make_pair(1L, 1L));
  EXPECT_EQ(textOf(form.Handle), "Orvelta");
  EXPECT_EQ(textOf(form.LabeledEdit5.Edit), "[Pfad]DATEINAME,[Pfad],ERWEITERUNG,BYTES,BREITE,HÖHE,DATEIDATUM");

  // Inserted at the caret behind the comma, this makes ",abc" for a moment, of which the last
  // character stays.
  SendMessageW(form.LabeledEdit4.Edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"abc"));  // pasted
  EXPECT_EQ(textOf(form.LabeledEdit4.Edit), "c");
  SendMessageW(form.LabeledEdit4.Edit, EM_SETSEL, 0, -1);
  pressKey(form, VK_DELETE);  // cleared
  // An emptied field falls back to the default separator, so the tables never lose their column
  // breaks.
  EXPECT_EQ(textOf(form.LabeledEdit4.Edit), ";");
  typeText(form, "\xC3");  // not ASCII: typed as the wide character U+00C3
  EXPECT_EQ(textOf(form.LabeledEdit4.Edit), "\xC3\x83");
  // The character takes two bytes in UTF-8 but one UTF-16 unit, and the caret counts units.
  EXPECT_EQ(selectionOf(form.LabeledEdit4.Edit), std::make_pair(1L, 1L));

  // Beyond the first plane a key gives two WM_CHARs, the high surrogate first.
  for (WPARAM half : {0xD83D, 0xDE00}) {
    PostMessageW(GetFocus(), WM_CHAR, half, 1);
    // Handles the first half before the second is posted. The field must therefore keep a lone
    // high surrogate until its partner comes, and then treat the two as one character.
    pumpMessages(form);
  }
  const std::string smile = "\xF0\x9F\x98\x80";  // U+1F600
  EXPECT_EQ(textOf(form.LabeledEdit4.Edit), smile);
  // The pair is two UTF-16 units long, so the caret behind this single character stands at 2.
  EXPECT_EQ(selectionOf(form.LabeledEdit4.Edit), std::make_pair(2L, 2L));
  EXPECT_EQ(textOf(form.LabeledEdit5.Edit), "[Pfad]DATEINAME" + smile + "[Pfad]" + smile + "ERWEITERUNG" + smile +
                                                "BYTES" + smile + "BREITE" + smile + "HÖHE" + smile + "DATEIDATUM");
}

TEST_F(Win32Form, StartPathFollowsWhenTheFieldIsLeftNotWhileTyping) {
  const std::string targetBefore = textOf(form.LabeledEdit2.Edit);
  SetFocus(form.LabeledEdit1.Edit);
  SetWindowTextW(form.LabeledEdit1.Edit, L"d:\\bilder");
  // The new text is in the field but the focus has not moved, so the targets must still show the
  // old folder.
  EXPECT_EQ(textOf(form.LabeledEdit2.Edit), targetBefore);
  // Moving the focus away is what takes the path over: it gains its final backslash, and both
  // targets are derived from it.
  SetFocus(form.Button1);
  EXPECT_EQ(textOf(form.LabeledEdit1.Edit), "d:\\bilder\\");
  EXPECT_EQ(textOf(form.LabeledEdit2.Edit), "d:\\bilder\\Fotos_Vemlo.txt");
  EXPECT_EQ(textOf(form.LabeledEdit3.Edit), "d:\\bilder\\Serien_Vemlo.txt");

  // An emptied field gets the default start folder back.
  SetFocus(form.LabeledEdit1.Edit);
  SetWindowTextW(form.LabeledEdit1.Edit, L"");
  // The focus moves without a click, so the default path can only come from leaving the field, not
  // from a changed option.
  SetFocus(form.CheckBox1);
  EXPECT_EQ(textOf(form.LabeledEdit1.Edit), defaultStartPath() + "\\");
}

}  // namespace
