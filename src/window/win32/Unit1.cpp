#include "window/win32/Unit1.h"

#include <stdexcept>
#include <vector>

#include "export/export_run.h"
#include "platform/paths.h"
#include "platform/text_win32.h"
#include "window/win32/message_box_win32.h"
#include "window/win32/run_input_win32.h"
#include "window/win32/window_reporter_win32.h"

namespace orvelta {
namespace {

const wchar_t* const kWindowClass = L"TForm1";
// Not WS_CLIPCHILDREN: the group box and the bevel leave their inside to the
// window's background.
constexpr DWORD kWindowStyle = WS_CAPTION | WS_SYSMENU;
// A narrow title bar with a close box only; the task bar still lists the
// window (a tool window alone has no entry there and is left out of Alt+Tab).
constexpr DWORD kWindowExStyle = WS_EX_TOOLWINDOW | WS_EX_APPWINDOW | WS_EX_CONTROLPARENT;
constexpr int kClientWidth = 689;
constexpr int kClientHeight = 397;
constexpr int kDesignTextHeight = 13;  // the window font's text height at 96 dots per inch
constexpr COLORREF kMoneyGreen = RGB(192, 220, 192);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr int kIconResource = 1;

std::wstring wide(std::string_view text) {
  std::wstring out;
  if (!toWide(text, out)) out = L"?";
  return out;
}

std::wstring wideTextOf(HWND control) {
  const int length = GetWindowTextLengthW(control);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const int copied = GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

std::string textOf(HWND control) { return toUtf8(wideTextOf(control)); }

bool endsInHighSurrogate(HWND control) {
  const std::wstring text = wideTextOf(control);
  return !text.empty() && text.back() >= 0xD800 && text.back() <= 0xDBFF;
}

// Writes a field only when its text differs: an EDIT raises EN_CHANGE for
// every WM_SETTEXT, and writing a field's current text again must raise
// nothing (the separator field's refresh relies on it) and keep the caret
// and the selection.
void writeText(HWND control, const std::string& text) {
  if (textOf(control) != text) SetWindowTextW(control, wide(text).c_str());
}

bool checked(HWND box) { return SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

int CALLBACK noteFontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool fontInstalled(HDC screen, const wchar_t* face) {
  LOGFONTW probe{};
  probe.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(probe.lfFaceName, face, LF_FACESIZE);
  bool found = false;
  EnumFontFamiliesExW(screen, &probe, noteFontFound, reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

void registerWindowClass(HINSTANCE instance) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (GetClassInfoExW(instance, kWindowClass, &existing)) return;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = DefWindowProcW;  // replaced per window in TForm1's constructor
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
  windowClass.lpszClassName = kWindowClass;
  windowClass.hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                                    GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  if (RegisterClassExW(&windowClass) == 0) throw std::runtime_error("The window class can't be registered");
}

}  // namespace

TForm1::TForm1(ExportPlatform& platform)
    : platform_(platform), regional_(readRegionalSettings()), defaultStartPath_(defaultStartPath()) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  registerWindowClass(instance);
  createFonts();
  RECT frame{0, 0, scaled(kClientWidth), scaled(kClientHeight)};
  AdjustWindowRectEx(&frame, kWindowStyle, FALSE, kWindowExStyle);
  Handle = CreateWindowExW(kWindowExStyle, kWindowClass, L"", kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                           frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  if (Handle == nullptr) throw std::runtime_error("The window can't be created");
  SetWindowLongPtrW(Handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TForm1::windowProcedure));
  SendMessageW(Handle, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  createControls();
}

TForm1::~TForm1() {
  if (Handle != nullptr) {
    // Gone with its owner, not closed by the user: no quit for the loop.
    SetWindowLongPtrW(Handle, GWLP_USERDATA, 0);
    SetWindowLongPtrW(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefWindowProcW));
    DestroyWindow(Handle);
  }
  DeleteObject(font_);
  DeleteObject(displayFont_);
  DeleteObject(displayBrush_);
}

int TForm1::scaled(int pixels) const { return MulDiv(pixels, textHeight_, kDesignTextHeight); }

void TForm1::createFonts() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  LOGFONTW face{};
  // 8 points; "MS Sans Serif" where it is installed, else its TrueType
  // successor, else the system's default GUI face.
  if (fontInstalled(screen, L"MS Sans Serif")) {
    lstrcpynW(face.lfFaceName, L"MS Sans Serif", LF_FACESIZE);
  } else if (fontInstalled(screen, L"Microsoft Sans Serif")) {
    lstrcpynW(face.lfFaceName, L"Microsoft Sans Serif", LF_FACESIZE);
  } else {
    GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof face, &face);
  }
  face.lfHeight = -MulDiv(8, dpi, 72);
  face.lfWidth = 0;
  face.lfWeight = FW_NORMAL;
  face.lfCharSet = DEFAULT_CHARSET;
  font_ = CreateFontIndirectW(&face);
  face.lfWeight = FW_BOLD;
  displayFont_ = CreateFontIndirectW(&face);
  displayBrush_ = CreateSolidBrush(kMoneyGreen);

  // At 96 dots per inch the positions are the design's own; elsewhere they
  // grow with the font's text height.
  if (dpi != 96) {
    HGDIOBJ previous = SelectObject(screen, font_);
    TEXTMETRICW metrics{};
    if (GetTextMetricsW(screen, &metrics) && metrics.tmHeight > 0) textHeight_ = metrics.tmHeight;
    SelectObject(screen, previous);
  }
  ReleaseDC(nullptr, screen);
}

HWND TForm1::createControl(const wchar_t* className, const std::string& text, DWORD style, DWORD extendedStyle,
                           int left, int top, int width, int height, HFONT font) {
  const int id = nextControlId_++;
  HWND control = CreateWindowExW(extendedStyle, className, wide(text).c_str(), WS_CHILD | WS_VISIBLE | style,
                                 scaled(left), scaled(top), scaled(width), scaled(height), Handle,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleW(nullptr),
                                 nullptr);
  if (control == nullptr) throw std::runtime_error("A control of the window can't be created");
  SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  return control;
}

TLabeledEdit TForm1::createLabeledEdit(const std::string& label, const std::string& text, bool display, int left,
                                       int top, int width, int height) {
  TLabeledEdit field;
  // The label is as wide as its text, 13 pixels high, 3 above the field.
  HDC screen = GetDC(nullptr);
  HGDIOBJ previous = SelectObject(screen, font_);
  const std::wstring caption = wide(label);
  SIZE extent{};
  GetTextExtentPoint32W(screen, caption.c_str(), static_cast<int>(caption.size()), &extent);
  SelectObject(screen, previous);
  ReleaseDC(nullptr, screen);
  const int labelWidth = MulDiv(extent.cx, kDesignTextHeight, textHeight_) + 1;
  field.Label = createControl(L"STATIC", label, SS_LEFT | SS_NOPREFIX | WS_GROUP, 0, left, top - 3 - 13, labelWidth,
                              13, font_);
  const DWORD readOnly = display ? ES_READONLY : 0;
  field.Edit = createControl(L"EDIT", text, ES_LEFT | ES_AUTOHSCROLL | readOnly | WS_TABSTOP | WS_GROUP,
                             WS_EX_CLIENTEDGE, left, top, width, height, display ? displayFont_ : font_);
  return field;
}

void TForm1::createRadioGroup(int left, int top, int width, int height, int selected) {
  RadioGroup1.Box =
      createControl(L"BUTTON", "Pfade in Zieldateien", BS_GROUPBOX | WS_GROUP, 0, left, top, width, height, font_);
  // The items share the height below the caption evenly, in one column.
  constexpr int kItems = 4;
  const int itemsHeight = height - kDesignTextHeight - 5;
  const int itemHeight = itemsHeight / kItems;
  const int itemsTop = top + kDesignTextHeight + 1 + (itemsHeight % kItems) / 2;
  for (int item = 0; item < kItems; ++item) {
    const DWORD first = item == 0 ? WS_GROUP : 0;
    RadioGroup1.Items[item] = createControl(L"BUTTON", pathFormCaption(item), BS_AUTORADIOBUTTON | first, 0,
                                            left + 8, itemsTop + item * itemHeight, width - 16, itemHeight, font_);
  }
  SendMessageW(RadioGroup1.Items[selected], BM_SETCHECK, BST_CHECKED, 0);
  pathForm_ = selected;
  keepTabStopOnSelection();
}

HWND TForm1::createCheckBox(const std::string& caption, bool ticked, int left, int top, int width, int height) {
  HWND box = createControl(L"BUTTON", caption, BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, 0, left, top, width, height,
                           font_);
  SendMessageW(box, BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
  return box;
}

HWND TForm1::createButton(const std::string& caption, int left, int top, int width, int height) {
  // No default button: Enter and the space bar press the focused one.
  return createControl(L"BUTTON", caption, BS_PUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, left, top, width, height,
                       font_);
}

void TForm1::createControls() {
  // Made in tab order: the dialog manager takes the tab order from the
  // order of the child windows, which is not the order on screen.
  const TFormFields defaults = defaultFormFields(defaultStartPath_);
  Button1 = createButton("Start", 584, 320, 97, 25);                                          // tab 0
  LabeledEdit1 = createLabeledEdit("Start-Pfad :", defaults.StartPath, false, 8, 216, 673, 21);  // 1
  LabeledEdit2 = createLabeledEdit("Zieldatei \"Foto\" :", "", true, 8, 24, 657, 21);          // 2
  LabeledEdit3 = createLabeledEdit("Zieldatei \"Serie\" :", "", true, 8, 104, 657, 21);        // 3
  createRadioGroup(8, 248, 169, 113, defaults.PathForm);                                      // 4
  LabeledEdit4 = createLabeledEdit("Spalten-Trennzeichen", defaults.Separator, false, 248, 264, 25, 21);  // 5
  CheckBox1 = createCheckBox("Feld f. Dateigröße erstellen", defaults.WithSize, 248, 320, 185, 17);      // 6
  CheckBox2 = createCheckBox("Felder f. Fotoabmessungen (jpg,jpeg,bmp) erstellen (langsam !!)",
                             defaults.WithDimensions, 248, 344, 345, 17);                                // 7
  CheckBox4 = createCheckBox("Feld f. Erstellungsdatum erzeugen", defaults.WithDate, 248, 368, 209, 17);  // 8
  Button3 = createButton("?", 584, 280, 99, 25);                                                         // 9
  Button2 = createButton("Beenden", 584, 360, 99, 25);                                                   // 10
  CheckBox3 = createCheckBox("Feld f. Dateinamenerweiterung", defaults.WithExtension, 248, 296, 185, 17);  // 11
  LabeledEdit5 = createLabeledEdit("Datenzeile \"Foto\" :", "", true, 24, 64, 657, 21);                  // 12
  LabeledEdit6 = createLabeledEdit("Datenzeile \"Serie\" :", "", true, 24, 144, 657, 21);                // 13
  CheckBox5 = createCheckBox("Pfade in Anführungszeichen einschließen", defaults.QuotePaths, 8, 368, 233, 17);  // 14
  Bevel1 = createControl(L"STATIC", "", SS_ETCHEDFRAME | WS_GROUP, 0, 8, 184, 673, 9, font_);
}

void TForm1::Show(int showCommand) {
  if (!shown_) {
    shown_ = true;
    // Before the window is visible, so it appears complete.
    runGuarded(Handle, [this] { FormShow(); });
    RECT window{};
    GetWindowRect(Handle, &window);
    RECT desktop{};
    if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &desktop, 0)) {
      desktop = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    const int width = window.right - window.left;
    const int height = window.bottom - window.top;
    SetWindowPos(Handle, nullptr, desktop.left + (desktop.right - desktop.left - width) / 2,
                 desktop.top + (desktop.bottom - desktop.top - height) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  ShowWindow(Handle, showCommand);
  UpdateWindow(Handle);
  focus_ = Button1;
  SetFocus(Button1);
}

void TForm1::FormShow() { RefreshPreview(); }

void TForm1::LabeledEdit1Change() { RefreshPreview(); }

void TForm1::Button1Click() {
  if (running_) return;
  TRunSettings settings = runSettings();
  std::string error;
  if (!prepareStartPath(settings, error)) throw std::runtime_error(error);
  running_ = true;
  // However the run ends: the input it kept waiting is dropped, and the
  // window takes input again.
  struct RunEnd {
    bool& running;
    ~RunEnd() {
      running = false;
      dropInputUntil(GetTickCount());
    }
  } runEnd{running_};
  WindowReporter reporter(Handle);
  runExport(settings, platform_, regional_, reporter);
  reporter.finish();
}

void TForm1::Button2Click() { SendMessageW(Handle, WM_CLOSE, 0, 0); }

void TForm1::Button3Click() { showMessageBox(Handle, helpText()); }

void TForm1::RefreshPreview() {
  // A nested refresh comes from the separator's write and finds nothing to
  // write; deeper nesting would mean a field that never settles.
  if (refreshDepth_ >= 3) return;
  ++refreshDepth_;
  struct Depth {
    int& depth;
    ~Depth() { --depth; }
  } depth{refreshDepth_};

  SetWindowTextW(Handle, wide(kWindowTitle).c_str());
  const TFormFields now = refreshedFields(fields(), defaultStartPath_);
  pathForm_ = now.PathForm;
  writeText(LabeledEdit1.Edit, now.StartPath);
  writeText(LabeledEdit2.Edit, now.PhotoTablePath);
  writeText(LabeledEdit3.Edit, now.SeriesTablePath);
  // The write raises EN_CHANGE, which runs this refresh again, nested.
  writeText(LabeledEdit4.Edit, now.Separator);
  std::wstring beforeCaret;
  toWide(std::string_view(now.Separator).substr(0, separatorCaret(now)), beforeCaret);
  const auto caret = static_cast<WPARAM>(beforeCaret.size());
  SendMessageW(LabeledEdit4.Edit, EM_SETSEL, caret, static_cast<LPARAM>(caret));
  writeText(LabeledEdit5.Edit, now.PhotoPreview);
  writeText(LabeledEdit6.Edit, now.SeriesPreview);
}

TFormFields TForm1::fields() const {
  TFormFields fields;
  fields.StartPath = textOf(LabeledEdit1.Edit);
  fields.PhotoTablePath = textOf(LabeledEdit2.Edit);
  fields.SeriesTablePath = textOf(LabeledEdit3.Edit);
  fields.Separator = textOf(LabeledEdit4.Edit);
  fields.PhotoPreview = textOf(LabeledEdit5.Edit);
  fields.SeriesPreview = textOf(LabeledEdit6.Edit);
  fields.PathForm = selectedPathForm();
  fields.QuotePaths = checked(CheckBox5);
  fields.WithExtension = checked(CheckBox3);
  fields.WithSize = checked(CheckBox1);
  fields.WithDimensions = checked(CheckBox2);
  fields.WithDate = checked(CheckBox4);
  return fields;
}

TRunSettings TForm1::runSettings() const { return formRunSettings(fields()); }

int TForm1::selectedPathForm() const {
  for (int item = 0; item < 4; ++item) {
    if (checked(RadioGroup1.Items[item])) return item;
  }
  return pathForm_;  // the group can't be cleared; kept should it ever be
}

// Tab enters the group at its selected item.
void TForm1::keepTabStopOnSelection() {
  for (HWND item : RadioGroup1.Items) {
    LONG_PTR style = GetWindowLongPtrW(item, GWL_STYLE);
    style = checked(item) ? (style | WS_TABSTOP) : (style & ~static_cast<LONG_PTR>(WS_TABSTOP));
    SetWindowLongPtrW(item, GWL_STYLE, style);
  }
}

bool TForm1::isDisplayField(HWND control) const {
  return control != nullptr && (control == LabeledEdit2.Edit || control == LabeledEdit3.Edit ||
                                control == LabeledEdit5.Edit || control == LabeledEdit6.Edit);
}

void TForm1::moveFocus(bool backwards) {
  HWND focus = GetFocus();
  if (focus != nullptr && !IsChild(Handle, focus)) return;
  HWND next = GetNextDlgTabItem(Handle, focus == Handle ? nullptr : focus, backwards ? TRUE : FALSE);
  if (next == nullptr) return;
  SetFocus(next);
  // Entering an edit field by keyboard selects its text (after the entry's
  // own refresh, which may have written it).
  wchar_t className[16] = {};
  GetClassNameW(next, className, 16);
  if (lstrcmpiW(className, L"EDIT") == 0) SendMessageW(next, EM_SETSEL, 0, -1);
}

bool TForm1::preTranslate(MSG& message) {
  if (Handle == nullptr || (message.hwnd != Handle && !IsChild(Handle, message.hwnd))) return false;
  if (message.message == WM_KEYDOWN) {
    const bool control = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
    HWND focus = GetFocus();
    switch (message.wParam) {
      case VK_TAB:
        if (control) break;
        moveFocus((GetKeyState(VK_SHIFT) & 0x8000) != 0);
        return true;
      case VK_RETURN:
        // Enter presses the focused button; elsewhere it does nothing.
        if (focus == Button1 || focus == Button2 || focus == Button3) SendMessageW(focus, BM_CLICK, 0, 0);
        return true;
      case VK_UP:
      case VK_DOWN:
      case VK_LEFT:
      case VK_RIGHT:
        for (int item = 0; item < 4; ++item) {
          if (focus != RadioGroup1.Items[item]) continue;
          const int step = message.wParam == VK_UP || message.wParam == VK_LEFT ? 3 : 1;
          HWND next = RadioGroup1.Items[(item + step) % 4];
          SetFocus(next);
          SendMessageW(next, BM_CLICK, 0, 0);  // the arrow keys move the selection
          return true;
        }
        break;
      default: break;
    }
  }
  return IsDialogMessageW(Handle, &message) != FALSE;
}

int TForm1::runMessageLoop() {
  MSG message{};
  for (;;) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) return static_cast<int>(message.wParam);
    if (got < 0) return 1;
    if (preTranslate(message)) continue;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

LRESULT CALLBACK TForm1::windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* form = reinterpret_cast<TForm1*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProcW(window, message, wParam, lParam);
  return form->handle(message, wParam, lParam);
}

LRESULT TForm1::handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND: {
      auto* control = reinterpret_cast<HWND>(lParam);
      // A run is one handler: nothing else runs until it returns. Commands
      // without a control of ours (IDOK, IDCANCEL from the dialog manager)
      // have no handler.
      if (running_ || control == nullptr || GetDlgCtrlID(control) != LOWORD(wParam)) return 0;
      command(control, HIWORD(wParam));
      return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
      if (isDisplayField(reinterpret_cast<HWND>(lParam))) {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, kRed);
        SetBkColor(dc, kMoneyGreen);
        return reinterpret_cast<LRESULT>(displayBrush_);
      }
      break;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(Handle, focus)) focus_ = focus;
      } else {
        activating_ = true;
        SetFocus(focus_ != nullptr ? focus_ : Button1);
        activating_ = false;
      }
      return 0;
    case WM_SETFOCUS:
      SetFocus(focus_ != nullptr ? focus_ : Button1);
      return 0;
    case WM_NEXTDLGCTL:
      if (LOWORD(lParam) != 0) {
        SetFocus(reinterpret_cast<HWND>(wParam));
      } else {
        moveFocus(wParam != 0);
      }
      return 0;
    case WM_CLOSE:
      // A run can't be broken off; closing waits until the user asks again.
      if (running_) return 0;
      DestroyWindow(Handle);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      Handle = nullptr;
      break;
    default: break;
  }
  return DefWindowProcW(Handle, message, wParam, lParam);
}

void TForm1::command(HWND control, int notification) {
  if (notification == BN_CLICKED) {
    if (control == Button1) return runGuarded(Handle, [this] { Button1Click(); });
    if (control == Button2) return runGuarded(Handle, [this] { Button2Click(); });
    if (control == Button3) return runGuarded(Handle, [this] { Button3Click(); });
    for (HWND box : {CheckBox1, CheckBox2, CheckBox3, CheckBox4, CheckBox5}) {
      // Every toggle by the user, with the mouse or the space bar.
      if (control == box) return runGuarded(Handle, [this] { LabeledEdit1Change(); });
    }
    for (HWND item : RadioGroup1.Items) {
      if (control != item) continue;
      // A click on the item already selected raises nothing.
      if (selectedPathForm() == pathForm_) return;
      keepTabStopOnSelection();
      pathForm_ = selectedPathForm();
      return runGuarded(Handle, [this] { LabeledEdit1Change(); });
    }
    return;
  }
  if (control == LabeledEdit1.Edit) {
    // The start path follows the user when the field is entered and left,
    // never while typing; the window losing or regaining the focus as a
    // whole is no entering or leaving.
    const bool entered = notification == EN_SETFOCUS && !activating_;
    HWND next = GetFocus();
    const bool left = notification == EN_KILLFOCUS && next != nullptr && IsChild(Handle, next);
    if (entered || left) runGuarded(Handle, [this] { LabeledEdit1Change(); });
    return;
  }
  // Every change of the separator, typed or written by the refresh itself.
  // A character beyond the first plane is typed as two WM_CHARs, the high
  // surrogate first: the field waits for its partner, or the refresh would
  // read a lone half and make it U+FFFD.
  if (control == LabeledEdit4.Edit && notification == EN_CHANGE) {
    if (endsInHighSurrogate(LabeledEdit4.Edit)) return;
    runGuarded(Handle, [this] { LabeledEdit1Change(); });
  }
}

}  // namespace orvelta
