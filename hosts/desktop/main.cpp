// tessaline-desktop: the desktop viewer. The viewer child lives on the platform's screen; this
// window shows that screen's pixels and forwards mouse, wheel and keys to it as the platform's
// input. Message boxes become modal dialogs, copies go to the desktop clipboard, printing goes
// through the system's print dialog.
#include <frame/frame.h>
#include <hostcore/host.h>
#include <unistd.h>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <climits>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

namespace {

// The platform's screen is one fixed surface; the window shows its top-left part.
constexpr int kScreenWidth = 2560;
// Width and height bound every view that is made or resized and every screen read, so a larger
// window does not ask for pixels outside this surface. In a widget of 3000 x 1000 the view is 2560
// x 1000.
constexpr int kScreenHeight = 1600;

// Zero means the key has no counterpart here. The key handlers then hand the event back to
// QWidget, so keys that are not forwarded keep their ordinary Qt handling.
int VirtualKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Space: return VK_SPACE;
    default: return 0;
  }
}

class MainWindow;

// A picture shown by the host itself: scaled down to fit when it is larger than the window,
// centred at its own size when it is smaller.
class PictureView : public QWidget {
 public:
  // With this attribute Qt does not clear the background before painting, so paintEvent has to
  // fill the whole rectangle itself or old pixels would remain around the picture.
  explicit PictureView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
  // A null image is the way to say there is no fitted picture: ShowFitted then falls back to the
  // viewer's window, and UpdateActions disables Fit and 100%.
  void SetImage(const QImage& image) {
    image_ = image;
    update();
  }
  const QImage& image() const { return image_; }
  // The scale the picture is drawn at (1 when it fits as it is).
  double Scale() const {
    // Guards the divisions below: without a usable picture the scale is 1.
    if (image_.isNull() || image_.width() <= 0 || image_.height() <= 0) return 1;
    // The smallest ratio wins, so both sides fit, and the 1.0 keeps small pictures from being
    // enlarged. A 1600 x 900 picture in an 800 x 600 widget gives 0.5 and 0.667, so it is drawn at
    // 0.5.
    return std::min({1.0, static_cast<double>(width()) / image_.width(),
                     static_cast<double>(height()) / image_.height()});
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().window());
    if (image_.isNull()) return;
    QSize size = (QSizeF(image_.size()) * Scale()).toSize();
    // Half of the room left over goes on each side. The 1600 x 900 picture drawn as 800 x 450 in
    // 800 x 600 starts at x 0, y 75.
    QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image_);
  }

 private:
  QImage image_;
};

// Shows the platform screen and turns Qt input into the platform's.
class ScreenView : public QWidget {
 public:
  explicit ScreenView(MainWindow* owner);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;

 private:
  MainWindow* owner_;
};

// Ties one viewer child to the Qt window. OpenFile picks a viewer, makes its window and opens the
// file in it; actions then reach it through Send, which counts the call in depth_ and pumps the
// queue afterwards. While a call is on the stack the event hook keeps Qt alive, and the timer
// stays away from the viewer. Answers come back as return values, as messages through
// OnHostMessage, as boxes through ShowBox and as copies through ClipboardHook.
class MainWindow : public QMainWindow {
 public:
  MainWindow();
  ~MainWindow() override;

  // Opens `path` in the viewer of its detected type, or of `type` (1: hexadecimal).
  bool OpenFile(const QString& path, int type = -1);
  void Pump();  // dispatch what is queued, then repaint
  void Resized(int w, int h);
  HWND view() const { return view_; }
  bool insideViewer() const { return depth_ > 0; }

  // The actions, also reachable by the remote commands of --remote.
  void Copy();
  void SelectAll();
  void Find(bool again);
  bool FindText(const QString& text);
  bool SelectFound();
  void GoTo();
  bool GoToText(const QString& text);
  // Fit: the picture scaled into the window; 100%: the viewer's own window at its zoom.
  void ShowFitted(bool fitted);
  void ShowHex();
  void CloseFile();
  void Zoom(int factor);
  void Wrap(bool on);
  void ChooseFont();
  void Print();
  bool PrintTo(QPrinter& printer, QString* error);
  // Play asks the sound viewer to play its file again (1040); Stop stops whatever sound plays.
  // Each answers whether it did; a sound that could not play says why in the status bar.
  bool Play();
  void Stop();
  void ShowPage(int page);

  // --remote: one command per line on standard input, one answer line per command.
  void EnableRemote();

 protected:
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;
  void changeEvent(QEvent* e) override;

 private:
  friend class ScreenView;
  LRESULT Send(UINT msg, WPARAM wParam = 0, LPARAM lParam = 0);
  void CloseView();
  void UpdateStatus();
  // Shows Page and Play only where the file has them.
  void ShowToolbarActions();
  // The viewers draw selections in the system's highlight colours: the theme's, from the
  // palette (again when the theme changes).
  void TakeHighlightColours();
  // The information bar above the window: stays until closed (or the next file opens); `hex`
  // offers the file in hexadecimal.
  void ShowInfo(const QString& text, const QString& hexPath);
  void HideInfo();
  void ShowFindBar();
  void UpdateActions();
  void UpdateRecent(const QString& path);
  void RebuildRecentMenu();
  int ShowBox(const hostcore::BoxRecord& box);
  void OnHostMessage(const hostcore::SentMessage& m);
  static BOOL EventHook(void* context, BOOL wait);
  static void ClipboardHook(void* context, UINT format, HANDLE data);
  void RemoteCommand(const QString& line);

  hostcore::Host host_;
  // Held for as long as the view that was given its path. CloseView destroys the view first and
  // releases this after it.
  std::unique_ptr<hostcore::PicturePath> picture_;
  // The choice made for the open file. Its className is what the other methods compare with
  // ViewerClass to decide which actions and status questions apply.
  hostcore::ViewerChoice choice_;
  // Null when no viewer window exists. Send then answers 0 without calling anything, so callers
  // need no check of their own.
  HWND view_ = nullptr;
  QString path_;
  QString findText_;
  int depth_ = 0;  // calls into the viewer on the stack
  // The viewer may have moved (a key, a scroll, a click): the status bar's position is asked
  // again at the next tick, outside any call into the viewer.
  bool statusDirty_ = false;
  // Page and Play are shown or hidden at the next turn of the event loop, never while the
  // viewer runs (a message from it during an open changes what they are).
  bool toolbarQueued_ = false;
  // Set while EventHook runs Qt's events. Those events can call into the viewer again, which can
  // reach the hook again; the flag stops that recursion.
  bool inHook_ = false;
  // Page count as last reported by HM_PAGEINFO, and 0 until a viewer reports one. The page
  // controls appear only above 1.
  int pages_ = 0;
  ScreenView* screen_;
  QSpinBox* page_;
  QAction* pageLabelAct_;
  QAction* pageAct_;
  QStackedWidget* stack_;
  PictureView* picture_view_;
  QWidget* infoBar_;
  QLabel* infoText_;
  QPushButton* infoHex_;
  // The file the information bar's button opens in hexadecimal; empty when the bar makes no such
  // offer. It can differ from path_, because a file refused before its viewer is made leaves the
  // open file in place.
  QString infoHexPath_;
  QWidget* findBar_;
  QLineEdit* findEdit_;
  QCheckBox* findCase_;
  QLabel* findStatus_;
  QAction* gotoAct_;
  QAction* hexAct_;
  QAction* fitAct_;
  QAction* actualAct_;
  QAction* closeAct_;
  int zoom_ = 1;
  bool ownCopy_ = false;  // the host copies a picture for itself: not for the desktop clipboard
  QLabel* status_;
  QMenu* recentMenu_;
  QAction* copyAct_;
  QAction* playAct_;
  QAction* stopAct_;
  QAction* cancelPrintAct_;
  // True only around HM_PRINT in PrintTo. The cancel action tests it, so HM_CANCELPRINT is sent
  // only while a print is running.
  bool printing_ = false;
  QAction* wrapAct_;
  QAction* caseAct_;
  QActionGroup* zoomGroup_;
  QTimer* pumpTimer_;
  // Also serves as the flag for remote mode: when it is set, boxes, bar texts and search results
  // are echoed on standard output, and message boxes close by themselves.
  QSocketNotifier* remote_ = nullptr;
  // Bytes read from standard input that do not yet form a whole line; kept between reads.
  std::string remoteBuffer_;
};

// ---- ScreenView ------------------------------------------------------------------------------

ScreenView::ScreenView(MainWindow* owner) : QWidget(owner), owner_(owner) {
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt reports moves only while a button is held, and the platform's cursor
  // position would stop following the pointer.
  setMouseTracking(true);
  setMinimumSize(200, 120);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void ScreenView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The widget may be larger than the platform's screen, so the part read is clipped to the
  // surface first.
  int w = std::min(width(), kScreenWidth), h = std::min(height(), kScreenHeight);
  QImage img(w, h, QImage::Format_RGB32);
  // The pixels are written straight into the image. This works because a 32-bit QImage has no
  // padding between its rows: w * h cells fill it exactly. With no view, or when the read fails,
  // the hint text is painted instead.
  if (owner_->view() && TessReadScreenPixels(0, 0, w, h, reinterpret_cast<DWORD*>(img.bits()))) {
    // 0x00RRGGBB cells; QImage wants the unused top byte set.
    auto* px = reinterpret_cast<uint32_t*>(img.bits());
    for (int i = 0; i < w * h; ++i) px[i] |= 0xFF000000u;
    p.drawImage(0, 0, img);
  } else {
    p.fillRect(rect(), palette().window());
    p.drawText(rect(), Qt::AlignCenter, tr("Open a file, or drop one here."));
  }
}

void ScreenView::resizeEvent(QResizeEvent*) {
  owner_->Resized(width(), height());
}

void ScreenView::mousePressEvent(QMouseEvent* e) {
  // Only the left button is forwarded, here and on release, so the viewer gets its button messages
  // in pairs.
  if (!owner_->view() || e->button() != Qt::LeftButton) return;
  // The platform's focus is set as well as Qt's, so that keys pressed after the click go to the
  // viewer.
  SetFocus(owner_->view());
  TessMouseEvent(WM_LBUTTONDOWN, e->position().x(), e->position().y());
  owner_->Pump();
}

void ScreenView::mouseReleaseEvent(QMouseEvent* e) {
  if (!owner_->view() || e->button() != Qt::LeftButton) return;
  TessMouseEvent(WM_LBUTTONUP, e->position().x(), e->position().y());
  owner_->Pump();
}

void ScreenView::mouseMoveEvent(QMouseEvent* e) {
  if (!owner_->view()) return;
  // Moves are queued only while a button is down (the viewers poll the pointer in their drag
  // loops); otherwise the cursor position is all that changes.
  if (e->buttons() & Qt::LeftButton) {
    TessMouseEvent(WM_MOUSEMOVE, e->position().x(), e->position().y());
    owner_->Pump();
  } else {
    // Nothing is queued here, so no pump is needed and plain pointer movement does not cause
    // repaints.
    TessSetCursorPos(e->position().x(), e->position().y());
  }
}

void ScreenView::wheelEvent(QWheelEvent* e) {
  if (!owner_->view()) return;
  // Qt counts eighths of a degree, and a usual wheel notch is 120, so one notch becomes 3 line
  // scrolls. A delta of -240 gives -6 steps: six SB_LINEDOWN messages.
  int steps = e->angleDelta().y() / 40;
  UINT code = steps > 0 ? SB_LINEUP : SB_LINEDOWN;
  // The scrolls are posted, not sent. They wait in the queue until the Pump below dispatches them,
  // or until the timer does when a viewer call is already on the stack.
  for (int i = 0; i < std::abs(steps); ++i) PostMessage(owner_->view(), WM_VSCROLL, code, 0);
  owner_->Pump();
}

void ScreenView::keyPressEvent(QKeyEvent* e) {
  int vk = VirtualKey(e->key());
  // Keys without a mapping, and all keys while no file is open, go to the base class, which
  // ignores them so that a parent widget can still use them.
  if (!owner_->view() || !vk) return QWidget::keyPressEvent(e);
  SetFocus(owner_->view());
  TessKeyEvent(vk, TRUE);
  owner_->Pump();
}

void ScreenView::keyReleaseEvent(QKeyEvent* e) {
  int vk = VirtualKey(e->key());
  if (!owner_->view() || !vk) return QWidget::keyReleaseEvent(e);
  TessKeyEvent(vk, FALSE);
  owner_->Pump();
}

// ---- MainWindow ------------------------------------------------------------------------------

MainWindow::MainWindow() {
  TessSetScreen(kScreenWidth, kScreenHeight, 24);
  host_.Frame();
  // These callbacks run inside calls into the viewer. What they do must bear that: OnHostMessage
  // only changes widgets and flags, and tool bar visibility is put off to a later turn of the
  // event loop.
  host_.onBox = [this](const hostcore::BoxRecord& b) { return ShowBox(b); };
  host_.onMessage = [this](const hostcore::SentMessage& m) { OnHostMessage(m); };
  // The hook gets this window as a bare context pointer, so it has to be taken back before the
  // window is gone; the destructor does that for this one and the clipboard's.
  host_.SetEventHook(&MainWindow::EventHook, this);
  TessSetClipboardHook(&MainWindow::ClipboardHook, this);
  TakeHighlightColours();

  setWindowTitle("Tessaline");
  setAcceptDrops(true);
  // Above the window: the information bar and the find bar; below them the viewer's window, or
  // a picture fitted by the host.
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  infoBar_ = new QWidget(central);
  infoBar_->setObjectName("infoBar");
  infoBar_->setAutoFillBackground(true);
  QPalette infoPalette = infoBar_->palette();
  infoPalette.setColor(QPalette::Window, QColor(255, 244, 206));
  infoPalette.setColor(QPalette::WindowText, QColor(64, 48, 0));
  infoBar_->setPalette(infoPalette);
  auto* infoRow = new QHBoxLayout(infoBar_);
  infoRow->setContentsMargins(8, 4, 4, 4);
  infoText_ = new QLabel(infoBar_);
  infoText_->setWordWrap(true);
  infoText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  infoRow->addWidget(infoText_, 1);
  infoHex_ = new QPushButton(tr("Show in &Hex"), infoBar_);
  // The path is read when the button is clicked, not when it is connected, so one connection
  // serves whatever file the bar offers at the time.
  connect(infoHex_, &QPushButton::clicked, this, [this] { OpenFile(infoHexPath_, FT_HEX); });
  infoRow->addWidget(infoHex_);
  auto* infoClose = new QToolButton(infoBar_);
  infoClose->setText(QString::fromUtf8("\u00D7"));
  infoClose->setToolTip(tr("Close this message"));
  connect(infoClose, &QToolButton::clicked, this, [this] { HideInfo(); });
  infoRow->addWidget(infoClose);
  infoBar_->hide();
  column->addWidget(infoBar_);

  findBar_ = new QWidget(central);
  auto* findRow = new QHBoxLayout(findBar_);
  findRow->setContentsMargins(6, 3, 6, 3);
  findRow->addWidget(new QLabel(tr("Find:"), findBar_));
  findEdit_ = new QLineEdit(findBar_);
  findRow->addWidget(findEdit_, 1);
  auto* findNext = new QPushButton(tr("&Next"), findBar_);
  findRow->addWidget(findNext);
  findCase_ = new QCheckBox(tr("Match &case"), findBar_);
  findRow->addWidget(findCase_);
  findStatus_ = new QLabel(findBar_);
  findStatus_->setMinimumWidth(120);
  findRow->addWidget(findStatus_);
  auto* findClose = new QToolButton(findBar_);
  findClose->setText(QString::fromUtf8("\u00D7"));
  findClose->setToolTip(tr("Close the find bar (Esc)"));
  findRow->addWidget(findClose);
  connect(findEdit_, &QLineEdit::returnPressed, this, [this] { FindText(findEdit_->text()); });
  connect(findNext, &QPushButton::clicked, this, [this] { FindText(findEdit_->text()); });
  connect(findClose, &QToolButton::clicked, this, [this] {
    findBar_->hide();
    screen_->setFocus();
  });
  // A new text or case starts the search afresh.
  connect(findEdit_, &QLineEdit::textEdited, this, [this] { findStatus_->clear(); });
  findBar_->hide();
  column->addWidget(findBar_);

  stack_ = new QStackedWidget(central);
  screen_ = new ScreenView(this);
  picture_view_ = new PictureView(stack_);
  stack_->addWidget(screen_);
  stack_->addWidget(picture_view_);
  // The stretch of 1 gives the stack all the height the two bars do not use. Showing or hiding a
  // bar therefore resizes the viewer's screen, and through resizeEvent the view.
  column->addWidget(stack_, 1);
  setCentralWidget(central);

  QMenu* file = menuBar()->addMenu(tr("&File"));
  QAction* openAct = file->addAction(tr("&Open..."), this, [this] {
    QString p = QFileDialog::getOpenFileName(this, tr("Open"), QFileInfo(path_).path());
    if (!p.isEmpty()) OpenFile(p);
  });
  openAct->setShortcut(QKeySequence::Open);
  recentMenu_ = file->addMenu(tr("Open &Recent"));
  // Filled from the saved settings at start, and again each time a file is shown.
  RebuildRecentMenu();
  closeAct_ = file->addAction(tr("&Close"), this, [this] { CloseFile(); });
  closeAct_->setShortcut(QKeySequence::Close);
  QAction* printAct = file->addAction(tr("&Print..."), this, [this] { Print(); });
  printAct->setShortcut(QKeySequence::Print);
  // Reached while the viewer's print loop runs: its PeekMessage lets this window's events in,
  // and 1048 clears the flag the loop tests.
  cancelPrintAct_ = file->addAction(tr("&Cancel Printing"), this, [this] {
    // Goes to host_.Send directly, as it runs while HM_PRINT is still on the stack. The outer Send
    // does the pumping once printing returns.
    if (printing_ && view_) host_.Send(view_, HM_CANCELPRINT);
  });
  cancelPrintAct_->setShortcut(QKeySequence(Qt::Key_Escape));
  // A disabled action does not claim its shortcut. Esc is therefore taken by this action only
  // during a print, and at other times it reaches the find bar or the viewer.
  cancelPrintAct_->setEnabled(false);
  file->addSeparator();
  QAction* quit = file->addAction(tr("&Quit"), this, [this] { close(); });
  quit->setShortcut(QKeySequence::Quit);

  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  copyAct_ = edit->addAction(tr("&Copy"), this, [this] { Copy(); });
  copyAct_->setShortcut(QKeySequence::Copy);
  QAction* all = edit->addAction(tr("Select &All"), this, [this] { SelectAll(); });
  all->setShortcut(QKeySequence::SelectAll);
  edit->addSeparator();
  QAction* find = edit->addAction(tr("&Find..."), this, [this] { Find(false); });
  find->setShortcut(QKeySequence::Find);
  QAction* next = edit->addAction(tr("Find &Next"), this, [this] { Find(true); });
  next->setShortcut(QKeySequence::FindNext);
  caseAct_ = edit->addAction(tr("Match &Case"));
  caseAct_->setCheckable(true);
  // The menu item and the check box mirror each other. The pair of connections does not loop,
  // because toggled is emitted only when the state really changes. FindText reads the menu item.
  connect(caseAct_, &QAction::toggled, findCase_, &QCheckBox::setChecked);
  connect(findCase_, &QCheckBox::toggled, caseAct_, &QAction::setChecked);
  // Esc closes the find bar when it has the focus.
  auto* closeFind = new QAction(findBar_);
  closeFind->setShortcut(QKeySequence(Qt::Key_Escape));
  // Limits Esc to the time when the focus is in the find bar. With a window-wide shortcut the key
  // would not reach the viewer while the bar is open.
  closeFind->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(closeFind, &QAction::triggered, this, [this] {
    findBar_->hide();
    screen_->setFocus();
  });
  findBar_->addAction(closeFind);

  QMenu* view = menuBar()->addMenu(tr("&View"));
  zoomGroup_ = new QActionGroup(this);
  fitAct_ = view->addAction(tr("&Fit Picture"), this, [this] { ShowFitted(true); });
  fitAct_->setShortcut(QKeySequence("Ctrl+0"));
  actualAct_ = view->addAction(tr("&100%"), this, [this] { ShowFitted(false); });
  for (int z = 1; z <= 5; ++z) {
    // z is captured by value, so each action keeps its own factor after the loop has ended.
    QAction* a = view->addAction(tr("Zoom %1").arg(z), this, [this, z] { Zoom(z); });
    a->setCheckable(true);
    a->setChecked(z == 1);
    a->setShortcut(QKeySequence(QString("Ctrl+%1").arg(z)));
    // The group is exclusive by default, so checking one zoom level clears the others.
    zoomGroup_->addAction(a);
  }
  view->addSeparator();
  // The slot is tied to the triggered signal, which setChecked does not emit. OpenFile can
  // therefore clear the check mark for a new file without sending HM_SETWRAP.
  wrapAct_ = view->addAction(tr("Word &Wrap"), this, [this](bool on) { Wrap(on); });
  wrapAct_->setCheckable(true);
  view->addAction(tr("&Font..."), this, [this] { ChooseFont(); });
  gotoAct_ = view->addAction(tr("&Go To..."), this, [this] { GoTo(); });
  gotoAct_->setShortcut(QKeySequence("Ctrl+G"));
  view->addSeparator();
  hexAct_ = view->addAction(tr("&Hex"), this, [this] { ShowHex(); });
  hexAct_->setShortcut(QKeySequence("Ctrl+H"));

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  help->addAction(tr("&Keyboard Shortcuts"), this, [this] {
    QMessageBox::information(
        this, tr("Keyboard Shortcuts"),
        tr("Ctrl+O  Open\nCtrl+W  Close\nCtrl+P  Print\nCtrl+Q  Quit\n"
           "Ctrl+C  Copy\nCtrl+A  Select All\nCtrl+F  Find (Enter: next, Esc: close)\n"
           "F3  Find Next\nCtrl+G  Go To\nCtrl+H  Hex\nCtrl+0  Fit Picture\n"
           "Ctrl+1 to Ctrl+5  Zoom\nArrows, Page Up, Page Down, Home, End  move in the file"));
  });
  help->addAction(tr("&About Tessaline"), this, [this] {
    QMessageBox::about(this, tr("About Tessaline"),
                       tr("<b>Tessaline 0.1</b><p>Viewers for old documents, worksheets, "
                          "databases, archives, pictures, metafiles and sounds.</p>"
                          "<p>The command-line tool is <tt>tessaline</tt>.</p>"));
  });

  // Tool bars and docks change at once: the animation of a tool bar's relayout is not wanted.
  setAnimated(false);
  QToolBar* bar = addToolBar(tr("Page"));
  pageLabelAct_ = bar->addWidget(new QLabel(tr(" Page ")));
  page_ = new QSpinBox;
  // One page and disabled until a viewer reports its pages through HM_PAGEINFO.
  page_->setRange(1, 1);
  page_->setEnabled(false);
  pageAct_ = bar->addWidget(page_);
  // The box counts pages from 1 and the viewer from 0: choosing 3 asks for page 2. OnHostMessage
  // adds the 1 back.
  connect(page_, &QSpinBox::valueChanged, this, [this](int p) { ShowPage(p - 1); });
  playAct_ = bar->addAction(tr("Play"), this, [this] { Play(); });
  playAct_->setEnabled(false);
  stopAct_ = bar->addAction(tr("Stop"), this, [this] { Stop(); });
  stopAct_->setEnabled(false);

  status_ = new QLabel;
  statusBar()->addWidget(status_, 1);

  // Posted messages (a viewer's own PostMessage, wheel scrolls) are dispatched soon after.
  pumpTimer_ = new QTimer(this);
  connect(pumpTimer_, &QTimer::timeout, this, [this] {
    // Skipped while a viewer call is on the stack. The timer also fires from EventHook and from
    // the event loops of modal dialogs, where pumping would re-enter the viewer.
    if (view_ && !depth_ && TessGetQueueLength() > 0) Pump();
    // A sound's progress; Stop is there while one plays (also one a closed window started).
    TessSoundState sound{};
    TessGetSoundState(&sound);
    stopAct_->setEnabled(sound.playing);
    // A sound is asked about at each tick because its play position changes without any input;
    // other viewers only after something may have moved.
    if (view_ && !depth_ && (statusDirty_ || choice_.className == ViewerClass[FT_WAV]))
      UpdateStatus();
  });
  pumpTimer_->start(50);
  resize(900, 650);
  UpdateStatus();
  UpdateActions();
}

MainWindow::~MainWindow() {
  // Both hooks hold a pointer to this window. They are taken back before the view is closed, so
  // that nothing the viewer does while it is destroyed can reach a window already being taken
  // down.
  TessSetClipboardHook(nullptr, nullptr);
  host_.SetEventHook(nullptr, nullptr);
  CloseView();
}

// The way most messages reach the viewer. depth_ is above 0 for the length of the call, which lets
// EventHook work and keeps nested Pump calls from dispatching the queue. The queue is emptied once
// the call is over, so what the message left there is done before the caller goes on.
LRESULT MainWindow::Send(UINT msg, WPARAM wParam, LPARAM lParam) {
  // With no view the answer is 0, which callers take as a refusal or as nothing to show: Play
  // reports failure and UpdateStatus leaves out the position.
  if (!view_) return 0;
  ++depth_;
  LRESULT r = host_.Send(view_, msg, wParam, lParam);
  --depth_;
  Pump();
  return r;
}

void MainWindow::Pump() {
  // Inside a viewer call the queue is left alone, since the viewer's own loop may be waiting for
  // the messages in it. The call only marks the status as stale and asks for a repaint; the
  // outermost Send pumps when it returns.
  if (depth_ == 0) {
    ++depth_;
    host_.Pump();
    --depth_;
  }
  statusDirty_ = true;
  screen_->update();
}

// PeekMessage inside a viewer's own loop (a drag, a print) lets the desktop's events through, so
// that the pointer and the button reach the loop and the window keeps painting.
BOOL MainWindow::EventHook(void* context, BOOL) {
  auto* self = static_cast<MainWindow*>(context);
  // Nothing to do outside a viewer call, where Qt's own loop is running, or when the hook is
  // already active further up the stack.
  if (self->inHook_ || self->depth_ == 0) return FALSE;
  self->inHook_ = true;
  // The limit of 5 milliseconds hands control back to the viewer's loop soon, even when many
  // desktop events are waiting.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // repaint draws at once. An update would only queue a paint event, which could wait until the
  // hook next runs or the viewer's loop ends.
  self->screen_->repaint();
  self->inHook_ = false;
  return FALSE;
}

void MainWindow::ClipboardHook(void* context, UINT format, HANDLE data) {
  // OpenFile copies the picture for its own fitted view; that copy must not replace what the user
  // has on the desktop clipboard.
  if (static_cast<MainWindow*>(context)->ownCopy_) return;
  QClipboard* clip = QGuiApplication::clipboard();
  if (format == CF_TEXT && data) {
    auto h = static_cast<HGLOBAL>(data);
    DWORD size = GlobalSize(h);
    const char* p = static_cast<const char*>(GlobalLock(h));
    if (!p) return;
    // The block can be larger than its text, so the text ends at the first zero byte, or at the
    // block's end when there is none. A 16-byte block holding "abc" and a zero gives 3 characters;
    // an empty block gives empty text.
    const void* nul = size ? std::memchr(p, 0, size) : nullptr;
    std::string ansi(p, nul ? static_cast<const char*>(nul) - p : size);
    GlobalUnlock(h);
    clip->setText(QString::fromStdString(hostcore::AnsiToUtf8(ansi)));
  } else if (format == CF_UNICODETEXT && data) {
    // Told after CF_TEXT (formats come in ascending order): the characters CF_TEXT lacks.
    auto h = static_cast<HGLOBAL>(data);
    // Two bytes per unit, rounded down, so a trailing odd byte is not read. The loop below also
    // stops at this limit when the text has no terminator.
    const size_t units = GlobalSize(h) / 2;
    const auto* p = static_cast<const uint16_t*>(GlobalLock(h));
    if (!p) return;
    size_t n = 0;
    while (n < units && p[n] != 0) n++;
    std::string utf8 = hostcore::Utf16ToUtf8(p, n);
    GlobalUnlock(h);
    clip->setText(QString::fromStdString(utf8));
  } else if (format == CF_BITMAP && data) {
    BITMAP bm{};
    // A bitmap that cannot be described or has no area is ignored, and the desktop clipboard keeps
    // its contents.
    if (!GetObject(static_cast<HGDIOBJ>(data), sizeof bm, &bm) || bm.bmWidth <= 0 ||
        bm.bmHeight <= 0)
      return;
    QImage img(bm.bmWidth, bm.bmHeight, QImage::Format_RGB32);
    if (!TessReadBitmapPixels(static_cast<HBITMAP>(data), 0, 0, bm.bmWidth, bm.bmHeight,
                              reinterpret_cast<DWORD*>(img.bits())))
      return;
    auto* px = reinterpret_cast<uint32_t*>(img.bits());
    // Format_RGB32 expects the top byte to be 0xFF, while the platform leaves it unused, so it is
    // set in each pixel.
    for (int i = 0; i < bm.bmWidth * bm.bmHeight; ++i) px[i] |= 0xFF000000u;
    clip->setImage(img);
  }
}

// Runs as a callback from inside the viewer, which waits until the dialog closes. There is just an
// OK button, and the answer is IDOK however the dialog is dismissed.
int MainWindow::ShowBox(const hostcore::BoxRecord& box) {
  QMessageBox::Icon icon = QMessageBox::Information;
  // The icon is held in the second hex digit of the style, so the buttons in the lowest digit are
  // masked off. A style of 0x31 leaves 0x30, MB_ICONEXCLAMATION, and shows a warning; no icon at
  // all shows as information.
  UINT kind = box.style & 0xF0;
  if (kind == MB_ICONSTOP)
    icon = QMessageBox::Critical;
  else if (kind == MB_ICONEXCLAMATION)
    icon = QMessageBox::Warning;
  else if (kind == MB_ICONQUESTION)
    icon = QMessageBox::Question;
  QString text = QString::fromStdString(hostcore::AnsiToUtf8(box.text));
  // Written before the dialog opens, so the remote side sees the box ahead of the answer to the
  // command that caused it.
  if (remote_)
    std::cout << "box " << hostcore::AnsiToUtf8(box.caption) << ": " << text.toStdString()
              << std::endl;
  QMessageBox m(icon, QString::fromStdString(hostcore::AnsiToUtf8(box.caption)), text,
                QMessageBox::Ok, this);
  if (remote_) {
    // Under remote control nobody is there to press OK.
    QTimer::singleShot(0, &m, &QMessageBox::accept);
  }
  m.exec();
  return IDOK;
}

void MainWindow::OnHostMessage(const hostcore::SentMessage& m) {
  if (m.message == HM_SELCHANGED) {
    copyAct_->setEnabled(true);
  } else if (m.message == HM_SOUNDTAKEN) {
    playAct_->setEnabled(true);
  } else if (m.message == HM_PAGEINFO) {
    // The message carries the number of pages in wParam and the current page, counted from 0, in
    // lParam.
    pages_ = static_cast<int>(m.wParam);
    // Without the blocker, setRange and setValue would emit valueChanged and so send HM_SHOWPAGE
    // back to the viewer, which is still in the middle of telling its page.
    QSignalBlocker block(page_);
    // The upper end stays at least 1, so that a report of no pages still leaves the box a valid
    // range.
    page_->setRange(1, std::max(1, pages_));
    page_->setValue(static_cast<int>(m.lParam) + 1);
    page_->setEnabled(pages_ > 1);
    UpdateActions();
  }
}

void MainWindow::CloseView() {
  // The window goes before the picture object, so the path the viewer was given is held until the
  // viewer is gone.
  if (view_) host_.Destroy(view_);
  view_ = nullptr;
  picture_.reset();
}

// Answers whether the viewer showed the file. The new choice is made before the old view is
// touched: a file with no available viewer only raises the information bar, and the open file
// stays. From CloseView on, the old file is gone whatever happens next.
bool MainWindow::OpenFile(const QString& path, int type) {
  hostcore::ViewerChoice choice = hostcore::Choose(path.toStdString(), type);
  const QString name = QFileInfo(path).fileName();
  if (!choice.available) {
    // A file that can be read is offered in hexadecimal.
    ShowInfo(QString::fromStdString(choice.why), choice.detection.readable ? path : QString());
    if (remote_) std::cout << "box Tessaline: " << choice.why << std::endl;
    return false;
  }
  CloseView();
  pages_ = 0;
  page_->setEnabled(false);
  // Switched off before the open because the viewer may send HM_SOUNDTAKEN during it; that message
  // is what turns Play on. Disabling it afterwards would undo the report.
  playAct_->setEnabled(false);
  copyAct_->setEnabled(true);
  choice_ = choice;
  host_.Options() = hostcore::OptionsForType(host_.Options(), choice_.detection.type);
  host_.RefreshFont();
  // The library is loaded before a window of its class is asked for. Each of these two steps has
  // its own message, so the user can tell which one failed.
  if (!host_.Load(choice_.viewerLibrary)) {
    ShowInfo(tr("%1: the viewer for %2 files is installed but does not load.")
                 .arg(name, QString::fromStdString(choice_.detection.description)),
             path);
    return false;
  }
  view_ = host_.Create(choice_.className.c_str(), std::min(screen_->width(), kScreenWidth),
                       std::min(screen_->height(), kScreenHeight));
  if (!view_) {
    ShowInfo(tr("%1: the viewer's window could not be made.").arg(name), QString());
    return false;
  }
  std::string open = path.toStdString();
  // Pictures are opened through a PicturePath built from the file and the detected extension. The
  // viewer gets that object's path, while path_, the title and the recent list keep the user's
  // own.
  if (choice_.detection.type == FT_PICTURE) {
    picture_ = std::make_unique<hostcore::PicturePath>(open, choice_.detection.pictureExtension);
    open = picture_->Path();
  }
  // Set before the outcome is known, so that Hex in the View menu can also act on a file its
  // viewer refused.
  path_ = path;
  // Open runs viewer code just as Send does, so it is counted by hand: the event hook may work
  // during a long open, and the queue waits for the Pump below.
  ++depth_;
  LRESULT r = host_.Open(view_, choice_.detection.type, open);
  --depth_;
  // Whether the result counts as shown depends on the viewer's class, so the raw value is not
  // tested here.
  bool ok = hostcore::OpenShown(choice_.className, r);
  SetFocus(view_);
  Pump();
  zoom_ = 1;
  // A new view starts at zoom 1 and without wrap. Only the check marks are reset, since setChecked
  // does not emit triggered and so sends the viewer nothing.
  for (QAction* a : zoomGroup_->actions()) a->setChecked(a == zoomGroup_->actions().first());
  wrapAct_->setChecked(false);
  findStatus_->clear();
  setWindowTitle(name + " - Tessaline");
  if (ok) {
    HideInfo();
    UpdateRecent(path);  // only a file that was shown
  } else {
    // The reason stays in the bar until it is closed or another file opens.
    ShowInfo(tr("%1 was not opened: %2")
                 .arg(name, QString::fromStdString(hostcore::AnsiToUtf8(host_.RefusalReason()))),
             choice_.detection.type == FT_HEX ? QString() : path);
  }
  // A picture larger than the window opens fitted into it, a smaller one centred.
  picture_view_->SetImage(QImage());
  // The fitted view needs the whole picture, not the part on the screen. It is fetched by having
  // the viewer select and copy everything, and then reading the bitmap from the platform's
  // clipboard.
  if (ok && choice_.className == ViewerClass[FT_PICTURE]) {
    ownCopy_ = true;
    Send(HM_SELECTALL);
    Send(HM_COPY);
    ownCopy_ = false;
    QImage image;
    if (OpenClipboard(nullptr)) {
      auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
      BITMAP bm{};
      // Pictures above 64 x 1024 x 1024 pixels get no fitted copy and stay in the viewer's window.
      // 8192 x 8192 is exactly the limit and passes, taking 256 MiB at 4 bytes a pixel. The 64-bit
      // product keeps large sizes from overflowing the test.
      if (bitmap && GetObject(bitmap, sizeof bm, &bm) && bm.bmWidth > 0 && bm.bmHeight > 0 &&
          static_cast<qint64>(bm.bmWidth) * bm.bmHeight <= 64ll << 20) {
        image = QImage(bm.bmWidth, bm.bmHeight, QImage::Format_RGB32);
        if (TessReadBitmapPixels(bitmap, 0, 0, bm.bmWidth, bm.bmHeight,
                                 reinterpret_cast<DWORD*>(image.bits()))) {
          auto* px = reinterpret_cast<uint32_t*>(image.bits());
          for (qint64 i = 0; i < static_cast<qint64>(bm.bmWidth) * bm.bmHeight; ++i)
            px[i] |= 0xFF000000u;
        } else {
          // After a failed read the image is made null again, so half-filled pixels are not shown
          // and the viewer's window is used.
          image = QImage();
        }
      }
      // Removes the host's own copy, so the platform's clipboard does not keep a picture the user
      // never copied.
      EmptyClipboard();
      CloseClipboard();
    }
    picture_view_->SetImage(image);
  }
  // Also covers the other viewers: their image is null, so this shows the viewer's window and
  // gives it the focus.
  ShowFitted(!picture_view_->image().isNull());
  UpdateStatus();
  UpdateActions();
  return ok;
}

void MainWindow::ShowInfo(const QString& text, const QString& hexPath) {
  infoText_->setText(text);
  infoHexPath_ = hexPath;
  // An empty path means the file cannot be offered, for instance because it is not readable or was
  // already being opened in hexadecimal; the button is then hidden.
  infoHex_->setVisible(!hexPath.isEmpty());
  infoBar_->show();
  if (remote_) std::cout << "info " << text.toStdString() << std::endl;
}

void MainWindow::HideInfo() {
  infoBar_->hide();
  infoText_->clear();
}

void MainWindow::ShowFitted(bool fitted) {
  // A request to fit without a picture turns into showing the viewer, so callers may ask without
  // checking first.
  fitted = fitted && !picture_view_->image().isNull();
  stack_->setCurrentWidget(fitted ? static_cast<QWidget*>(picture_view_) : screen_);
  if (!fitted) screen_->setFocus();
  UpdateStatus();
}

void MainWindow::ShowHex() {
  // The open file comes first; the path offered in the bar counts only when there is none. The
  // bar's own button uses its path directly.
  const QString path = !path_.isEmpty() ? path_ : infoHexPath_;
  if (!path.isEmpty()) OpenFile(path, FT_HEX);
}

void MainWindow::CloseFile() {
  CloseView();
  path_.clear();
  // An empty choice has no class name, so the comparisons in UpdateActions and elsewhere no longer
  // match the closed viewer.
  choice_ = hostcore::ViewerChoice();
  pages_ = 0;
  picture_view_->SetImage(QImage());
  ShowFitted(false);
  HideInfo();
  findBar_->hide();
  setWindowTitle("Tessaline");
  screen_->update();
  UpdateStatus();
  UpdateActions();
}

// What each action means depends on the viewer: Go To where there are positions, Page for
// files of several pages, Play for sounds, Fit for pictures.
void MainWindow::UpdateActions() {
  const std::string& cls = choice_.className;
  const bool open = view_ != nullptr;
  gotoAct_->setEnabled(open && (cls == ViewerClass[FT_TEXT] || cls == ViewerClass[FT_HEX] ||
                                cls == ViewerClass[FT_LOTUS] || cls == ViewerClass[FT_DBASE]));
  const bool picture = open && !picture_view_->image().isNull();
  fitAct_->setEnabled(picture);
  actualAct_->setEnabled(picture);
  hexAct_->setEnabled(!path_.isEmpty() || !infoHexPath_.isEmpty());
  // Close also has a use without a file: CloseFile hides the information bar.
  closeAct_->setEnabled(open || infoBar_->isVisible());
  pageLabelAct_->setEnabled(open && pages_ > 1);
  pageAct_->setEnabled(open && pages_ > 1);
  // This can only switch Play off. It is switched on by HM_SOUNDTAKEN alone, so a sound file the
  // viewer did not take leaves the button disabled.
  playAct_->setEnabled(playAct_->isEnabled() && open && cls == ViewerClass[FT_WAV]);
  // Several calls in one turn share a single timer shot. UpdateActions can run from OnHostMessage
  // inside the viewer, so changing the tool bar's layout has to wait until the event loop is back.
  if (!toolbarQueued_) {
    toolbarQueued_ = true;
    QTimer::singleShot(0, this, [this] {
      toolbarQueued_ = false;
      ShowToolbarActions();
    });
  }
}

void MainWindow::TakeHighlightColours() {
  auto ref = [](const QColor& c) { return RGB(c.red(), c.green(), c.blue()); };
  // The Active group is named on purpose: the viewers keep the colours of a focused window even
  // when this one is in the background.
  const QPalette p = palette();
  const int which[] = {COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT};
  const COLORREF colours[] = {ref(p.color(QPalette::Active, QPalette::Highlight)),
                              ref(p.color(QPalette::Active, QPalette::HighlightedText))};
  SetSysColors(2, which, colours);
}

void MainWindow::changeEvent(QEvent* e) {
  if (e->type() == QEvent::PaletteChange) {
    TakeHighlightColours();
    if (view_) InvalidateRect(view_, nullptr, TRUE);
    // The next tick then calls UpdateStatus, whose questions pump the queue and ask for a repaint,
    // so the new colours show without any input.
    statusDirty_ = true;
  }
  QMainWindow::changeEvent(e);
}

void MainWindow::ShowToolbarActions() {
  const bool open = view_ != nullptr;
  const bool pages = open && pages_ > 1, sound = open && choice_.className == ViewerClass[FT_WAV];
  // Only what changes is touched: every change is a relayout of the tool bar.
  for (QAction* a : {pageLabelAct_, pageAct_})
    if (a->isVisible() != pages) a->setVisible(pages);
  if (playAct_->isVisible() != sound) playAct_->setVisible(sound);
}

void MainWindow::Resized(int w, int h) {
  // Also covers the resize events that arrive before the first file is open. A view made later
  // takes its size from the widget in OpenFile.
  if (!view_) return;
  MoveWindow(view_, 0, 0, std::min(w, kScreenWidth), std::min(h, kScreenHeight), TRUE);
  Pump();
}

// Builds the text by asking the viewer, so it must not run while the viewer is busy; the timer
// checks depth_ for that reason. Each question pumps the queue, and Pump marks the status as
// stale, so the flag is cleared only at the very end.
void MainWindow::UpdateStatus() {
  if (!view_) {
    status_->setText(tr("No file"));
    return;
  }
  QString s = QString::fromStdString(choice_.detection.description);
  if (stack_->currentWidget() == picture_view_)
    s += tr(" | %1 x %2 pixels | fitted at %3%")
             .arg(picture_view_->image().width())
             .arg(picture_view_->image().height())
             .arg(qRound(picture_view_->Scale() * 100));
  else
    s += tr(" | zoom %1").arg(zoom_);
  ViewPosition where{};
  // The viewer fills the structure through the pointer in lParam. This works because Send returns
  // only when the message has been handled. Zero means the viewer has no position to tell.
  if (Send(HM_GETPOSITION, 0, reinterpret_cast<LPARAM>(&where))) {
    const std::string words = hostcore::PositionWords(where);
    if (!words.empty()) s += " | " + QString::fromStdString(words);
  }
  const std::string& cls = choice_.className;
  if (cls == ViewerClass[FT_HEX]) {
    // The step through DWORD keeps large lengths positive: a result with the top bit set, such as
    // 0x80000000, shows as 2147483648 and not as a negative number.
    s += tr(" | %1 bytes").arg(static_cast<qulonglong>(static_cast<DWORD>(Send(HM_FILELENGTH))));
  } else if (cls == ViewerClass[FT_DBASE]) {
    s += tr(" | %1 records").arg(static_cast<qulonglong>(static_cast<DWORD>(Send(HM_RECORDCOUNT))));
  } else if (cls == ViewerClass[FT_WAV]) {
    TessSoundState st{};
    TessGetSoundState(&st);
    const TessSoundFormat& f = st.format;
    // A rate of 0 means no format is known. The test also protects the divisions that turn frames
    // into seconds: 44100 frames at 22050 Hz show as 2.00 s.
    if (f.rate > 0) {
      s += tr(" | %1, %2 channel(s), %3 Hz, %4 bits, %5 s")
               .arg(f.encoding)
               .arg(f.channels)
               .arg(f.rate)
               .arg(f.bits)
               .arg(static_cast<double>(f.frames) / f.rate, 0, 'f', 2);
      s += st.playing
               ? tr(" | playing %1 s").arg(static_cast<double>(st.position) / f.rate, 0, 'f', 1)
               : tr(" | stopped");
    }
  } else if (cls == ViewerClass[FT_LOTUS]) {
    auto e = static_cast<DWORD>(Send(HM_SHEETEXTENT));
    // One result carries both numbers, the column in the low word and the row in the high word.
    // 0x00630007 shows as last column 7, last row 99.
    s += tr(" | last column %1, last row %2").arg(LOWORD(e)).arg(HIWORD(e));
    if (pages_ > 0)
      s += tr(" | page %1 of %2").arg(static_cast<int>(Send(HM_CURRENTPAGE)) + 1).arg(pages_);
  }
  status_->setText(s);
  statusDirty_ = false;  // the questions above pumped the queue; nothing moved since
}

void MainWindow::Copy() {
  Send(HM_COPY);
}

void MainWindow::SelectAll() {
  Send(HM_SELECTALL);
}

// Sends the text with the case flag and turns the answer into words for the find bar. True means a
// match was found; the bar, the Find Next action and the remote commands all come through here.
bool MainWindow::FindText(const QString& text) {
  findText_ = text;
  std::string t = text.toStdString();
  if (choice_.className == ViewerClass[FT_HEX]) {
    // The hexadecimal viewer gets bare upper-case digits, so spaces may be typed between bytes:
    // "4d 5a" is sent as "4D5A".
    std::string digits;
    for (char c : t)
      if (!std::isspace(static_cast<unsigned char>(c)))
        digits += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    t = digits;
  }
  // The viewer gets a pointer into t, which has to live until Send returns. It is a local of this
  // call, so the viewer may not keep the pointer.
  LRESULT r = Send(HM_FIND, caseAct_->isChecked() ? 1 : 0, reinterpret_cast<LPARAM>(t.c_str()));
  const bool searchable =
      r == FIND_FOUND || r == FIND_NOTFOUND || r == FIND_NOFURTHER || r == FIND_EMPTY;
  QString what = r == FIND_FOUND       ? QString()
                 : r == FIND_NOTFOUND  ? tr("not found")
                 : r == FIND_NOFURTHER ? tr("no further match")
                 : r == FIND_EMPTY     ? tr("nothing to find")
                                       : tr("this viewer cannot search");
  findStatus_->setText(what);
  // Find Next can be used while the bar is hidden; the bar is opened here so that the message
  // about a viewer without search can be seen.
  if (!searchable) findBar_->show();
  // The match shows in the viewer's window, not in a fitted picture.
  if (r == FIND_FOUND) ShowFitted(false);
  if (remote_) std::cout << "find " << static_cast<long>(r) << std::endl;
  return r == FIND_FOUND;
}

void MainWindow::ShowFindBar() {
  findBar_->show();
  findEdit_->setPlaceholderText(choice_.className == ViewerClass[FT_HEX] ? tr("hex digits")
                                                                         : QString());
  findEdit_->setFocus();
  findEdit_->selectAll();
}

// Ctrl+F opens the find bar; Find Next searches again for its text (or opens it when empty).
void MainWindow::Find(bool again) {
  if (!view_) return;
  if (!again || findEdit_->text().isEmpty())
    ShowFindBar();
  else
    FindText(findEdit_->text());
}

// Selects the highlighted match with a drag over it, as a user would.
bool MainWindow::SelectFound() {
  RECT r{};
  // Fails when no file is open or when the host finds no rectangle for a match in the view.
  if (!view_ || !host_.FoundRect(view_, &r)) return false;
  // The drag runs along the middle of the match, so it stays within one line: top 40 and bottom 56
  // give y 48.
  int y = (r.top + r.bottom) / 2;
  // The viewer may run its own loop during the drag, so the call is counted like any other and the
  // pump waits until it is over.
  ++depth_;
  host_.Drag(view_, r.left, y, r.right, y);
  --depth_;
  Pump();
  return true;
}

void MainWindow::GoTo() {
  if (!view_ || !gotoAct_->isEnabled()) return;
  bool ok = false;
  const std::string& cls = choice_.className;
  QString hint = cls == ViewerClass[FT_LOTUS]   ? tr("Cell (column,row):")
                 : cls == ViewerClass[FT_DBASE] ? tr("Record number:")
                 : cls == ViewerClass[FT_HEX]   ? tr("File offset (0x for hexadecimal):")
                                                : tr("Line number:");
  QString t = QInputDialog::getText(this, tr("Go To"), hint, QLineEdit::Normal, "", &ok);
  if (ok) GoToText(t);
}

// Takes the text from the dialog or the remote command. A text that does not parse leaves the
// viewer and its position as they were and only raises the bar.
bool MainWindow::GoToText(const QString& text) {
  LPARAM where = 0;
  if (!hostcore::ParseGoto(text.trimmed().toStdString(), &where)) {
    ShowInfo(tr("\"%1\" is not a position to go to.").arg(text), QString());
    return false;
  }
  // The viewer's window has to be in front, since the move would not be seen behind a fitted
  // picture.
  ShowFitted(false);
  Send(HM_GOTO, 0, where);
  UpdateStatus();
  return true;
}

void MainWindow::Zoom(int factor) {
  zoom_ = factor;
  ShowFitted(false);  // a zoom is the viewer's own
  // Relies on the zoom codes following one another: factor 3 is sent as ZOOM_1 + 2. Both callers
  // keep the factor between 1 and 5.
  Send(HM_ZOOM, ZOOM_1 + factor - 1);
  UpdateStatus();
}

void MainWindow::Wrap(bool on) {
  Send(HM_SETWRAP, on ? 1 : 0);
}

void MainWindow::ChooseFont() {
  bool ok = false;
  const LOGFONT& lf = host_.Font();
  QFont initial(QString::fromLatin1(lf.lfFaceName));
  // lfHeight may be negative, which in Windows fonts means the height of the characters without
  // leading, so its size is taken without the sign.
  initial.setPixelSize(std::max<int>(6, std::abs(lf.lfHeight)));
  QFont f = QFontDialog::getFont(&ok, initial, this, tr("Font"));
  if (!ok) return;
  host_.Options().fontFace = f.family().toStdString();
  // A font chosen in points has no pixel size, so it is converted at 96 dots per inch and rounded:
  // 12 points give 16 pixels, 10 points give 13.
  int px = f.pixelSize() > 0 ? f.pixelSize() : static_cast<int>(f.pointSizeF() * 96 / 72 + 0.5);
  host_.Options().fontHeight = std::max(6, px);
  host_.Options().fontWeight = f.bold() ? FW_BOLD : FW_NORMAL;
  host_.RefreshFont();
  // Taken after RefreshFont so that it holds the new choice. The viewer gets a pointer to this
  // local copy, which stays valid until Send returns.
  LOGFONT copy = host_.Font();
  Send(HM_SETFONT, 0, reinterpret_cast<LPARAM>(&copy));
  if (view_) InvalidateRect(view_, nullptr, TRUE);
  Pump();
}

// The viewer always prints into a PDF in a temporary folder; that PDF is then copied to the chosen
// file, given to lp, or painted page by page. On failure the result is false and error holds the
// reason. The folder is removed when the method returns, so each path has to be finished with the
// PDF by then.
bool MainWindow::PrintTo(QPrinter& printer, QString* error) {
  QTemporaryDir dir;
  QString pdf = dir.path() + "/print.pdf";
  // Must stay alive as long as setup, which only points at its characters.
  std::string pdfPath = pdf.toStdString();
  TessPrinterSetup setup{};
  setup.pdfPath = pdfPath.c_str();
  setup.paper =
      printer.pageLayout().pageSize().id() == QPageSize::Letter ? TESS_PAPER_LETTER : TESS_PAPER_A4;
  setup.marginMm = 15;  // the printer's margins, as a PDF printer has them
  HDC dc = TessCreatePrinterDC(&setup);
  if (!dc) {
    *error = tr("No printer device context.");
    return false;
  }
  int job = TessGetPrintJobId(dc);
  PRINTDLG pd{};
  pd.lStructSize = sizeof pd;
  pd.hwndOwner = host_.Frame();
  pd.hDC = dc;
  pd.nCopies = 1;
  // The dialog's Selection choice is passed on as 0 in place of PRINT_ALL.
  bool selection = printer.printRange() == QPrinter::Selection;
  printing_ = true;
  cancelPrintAct_->setEnabled(true);
  statusBar()->showMessage(tr("Printing... (Esc cancels)"));
  // Returns only when the viewer has finished or given up. Meanwhile EventHook lets Esc and the
  // menu through, which is why the flag and the cancel action are set around this line.
  Send(HM_PRINT, selection ? 0 : PRINT_ALL, reinterpret_cast<LPARAM>(&pd));
  printing_ = false;
  cancelPrintAct_->setEnabled(false);
  statusBar()->clearMessage();
  // The outcome is taken from the job's record, not from the message's result. The job number was
  // read before printing because the viewer may delete the device context.
  TessPrintJobInfo info{};
  TessGetPrintJob(job, &info);
  // The viewer may have deleted the context itself; it is deleted here only when the record says
  // it was not, so it is not released twice.
  if (!info.dcDeleted) DeleteDC(dc);
  if (info.state != TESS_JOB_COMPLETED || !info.pdfWritten) {
    *error = tr("The viewer did not complete the print job.");
    return false;
  }
  if (printer.outputFormat() == QPrinter::PdfFormat) {
    QString target = printer.outputFileName();
    // QFile::copy does not overwrite, so an existing target has to go first.
    QFile::remove(target);
    if (!QFile::copy(pdf, target)) {
      *error = tr("Cannot write %1.").arg(target);
      return false;
    }
    return true;
  }
  // A real printer: the print system takes the PDF when `lp` is there; otherwise its pages are
  // rasterised (pdftoppm) and painted on the printer.
  if (!QStandardPaths::findExecutable("lp").isEmpty()) {
    QStringList args;
    if (!printer.printerName().isEmpty()) args << "-d" << printer.printerName();
    args << pdf;
    // execute waits for lp to end, so the temporary PDF is still there while lp takes it.
    if (QProcess::execute("lp", args) != 0) {
      *error = tr("lp did not take the job.");
      return false;
    }
    return true;
  }
  if (QStandardPaths::findExecutable("pdftoppm").isEmpty()) {
    *error = tr("Neither lp nor pdftoppm is installed: print to a PDF file instead.");
    return false;
  }
  QString prefix = dir.path() + "/page";
  if (QProcess::execute("pdftoppm", {"-r", "150", "-png", pdf, prefix}) != 0) {
    *error = tr("pdftoppm failed.");
    return false;
  }
  // pdftoppm pads its page numbers to equal width, so sorting by name is page order: page-02 comes
  // before page-10.
  QStringList pages = QDir(dir.path()).entryList({"page*.png"}, QDir::Files, QDir::Name);
  QPainter painter(&printer);
  for (int i = 0; i < pages.size(); ++i) {
    // The painter starts on the first page by itself; a new page is asked for only before the
    // later ones.
    if (i) printer.newPage();
    QImage img(dir.path() + "/" + pages[i]);
    QRect target = painter.viewport();
    // Fits the page into the printable area without distorting it: an image of 1000 x 2000 in an
    // area of 2000 x 3000 becomes 1500 x 3000, placed at the top left.
    QSize size = img.size().scaled(target.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRect(target.topLeft(), size), img);
  }
  return true;
}

void MainWindow::Print() {
  if (!view_) return;
  QPrinter printer(QPrinter::HighResolution);
  // Printing to a file offers the document's own name.
  const QFileInfo doc(path_);
  printer.setDocName(doc.fileName());
  printer.setOutputFileName(doc.absolutePath() + "/" + doc.completeBaseName() + ".pdf");
  // Has to follow setOutputFileName, because a name ending in .pdf switches the printer to PDF
  // output. This puts it back, so the dialog starts with a real printer.
  printer.setOutputFormat(QPrinter::NativeFormat);
  QPrintDialog dlg(&printer, this);
  dlg.setOption(QAbstractPrintDialog::PrintSelection, true);
  if (dlg.exec() != QDialog::Accepted) return;
  QString error;
  if (!PrintTo(printer, &error))
    QMessageBox::warning(this, tr("Print"), error);
  else
    statusBar()->showMessage(tr("Printed."), 5000);
}

bool MainWindow::Play() {
  // Clears any earlier reason, so the text read after a failure belongs to this attempt. When the
  // viewer gives none, a general sentence is shown.
  TessClearRefusal();
  if (Send(HM_PLAYAGAIN) != 0) {
    UpdateStatus();
    return true;
  }
  char why[512];
  TessGetRefusal(why, sizeof why);
  statusBar()->showMessage(tr("Not played: %1")
                               .arg(QString::fromStdString(
                                   hostcore::AnsiToUtf8(*why ? why : "the file cannot be played"))),
                           5000);
  return false;
}

void MainWindow::Stop() {
  // A null sound name stops whatever is playing, including a sound started by a view that has
  // since been closed.
  sndPlaySound(nullptr, 0);
  UpdateStatus();
}

void MainWindow::ShowPage(int page) {
  Send(HM_SHOWPAGE, static_cast<WPARAM>(page));
  UpdateStatus();
}

void MainWindow::UpdateRecent(const QString& path) {
  QSettings s("Tessaline", "desktop");
  QStringList list = s.value("recent").toStringList();
  // The absolute path is removed before it is put in front, so a file opened again moves to the
  // top and is not listed twice, even when it was first named by a relative path.
  list.removeAll(QFileInfo(path).absoluteFilePath());
  list.prepend(QFileInfo(path).absoluteFilePath());
  while (list.size() > 8) list.removeLast();
  s.setValue("recent", list);
  RebuildRecentMenu();
}

void MainWindow::RebuildRecentMenu() {
  recentMenu_->clear();
  QSettings s("Tessaline", "desktop");
  for (const QString& p : s.value("recent").toStringList())
    recentMenu_->addAction(p, this, [this, p] { OpenFile(p); });
  recentMenu_->setEnabled(!recentMenu_->isEmpty());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* e) {
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* e) {
  for (const QUrl& url : e->mimeData()->urls())
    if (url.isLocalFile()) {
      OpenFile(url.toLocalFile());
      // Only the first local file of a drop is opened, as the window holds one file at a time.
      break;
    }
}

void MainWindow::EnableRemote() {
  remote_ = new QSocketNotifier(0, QSocketNotifier::Read, this);
  connect(remote_, &QSocketNotifier::activated, this, [this] {
    char buf[4096];
    ssize_t n = ::read(0, buf, sizeof buf);
    // End of input or a read error. The notifier is switched off, since a closed input stays
    // readable and would fire without end; the window goes on working.
    if (n <= 0) {
      remote_->setEnabled(false);
      return;
    }
    remoteBuffer_.append(buf, static_cast<size_t>(n));
    size_t nl;
    // A read may bring part of a line or several lines. "stat" followed by "us" and a line end
    // runs status once; whatever follows the last line end waits for the next read.
    while ((nl = remoteBuffer_.find('\n')) != std::string::npos) {
      std::string line = remoteBuffer_.substr(0, nl);
      // The line is removed before it runs. A command may run events of its own, such as a message
      // box, and new input arriving then must not find the same line again.
      remoteBuffer_.erase(0, nl + 1);
      RemoteCommand(QString::fromStdString(line));
    }
  });
}

// Commands: open PATH, find TEXT, select-found, select-all, copy, zoom N, wrap on|off,
// key NAME, print PDFPATH, screenshot PNGPATH, play, stop, status, toolbar, quit. Each answers
// "ok ..." or
// "error ..." on one line.
void MainWindow::RemoteCommand(const QString& line) {
  QString cmd = line.section(' ', 0, 0);
  // Everything after the first space, further spaces included, so "open my file.txt" opens "my
  // file.txt".
  QString arg = line.section(' ', 1);
  auto ok = [](const std::string& more = "") {
    std::cout << "ok" << (more.empty() ? "" : " ") << more << std::endl;
  };
  if (cmd == "open") {
    OpenFile(arg) ? ok() : (void)(std::cout << "error open" << std::endl);
  } else if (cmd == "find") {
    FindText(arg);
    ok();
  } else if (cmd == "select-found") {
    SelectFound() ? ok() : (void)(std::cout << "error nothing found on screen" << std::endl);
  } else if (cmd == "select-all") {
    SelectAll();
    ok();
  } else if (cmd == "copy") {
    Copy();
    ok();
  } else if (cmd == "zoom") {
    // Text that is not a number converts to 0 and is raised to 1; 9 is lowered to 5.
    Zoom(std::clamp(arg.toInt(), 1, 5));
    ok();
  } else if (cmd == "wrap") {
    Wrap(arg == "on");
    ok();
  } else if (cmd == "print") {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(arg);
    QString error;
    PrintTo(printer, &error) ? ok()
                             : (void)(std::cout << "error " << error.toStdString() << std::endl);
  } else if (cmd == "screenshot") {
    grab().save(arg) ? ok() : (void)(std::cout << "error screenshot" << std::endl);
  } else if (cmd == "key") {
    // As the window forwards a key press: down and up through the platform's input.
    static const struct {
      const char* name;
      int vk;
    } keys[] = {{"up", VK_UP},      {"down", VK_DOWN}, {"left", VK_LEFT}, {"right", VK_RIGHT},
                {"pgup", VK_PRIOR}, {"pgdn", VK_NEXT}, {"home", VK_HOME}, {"end", VK_END}};
    int vk = 0;
    for (const auto& k : keys)
      if (arg == k.name) vk = k.vk;
    if (!vk || !view_) {
      std::cout << "error key" << std::endl;
      return;
    }
    SetFocus(view_);
    TessKeyEvent(vk, TRUE);
    TessKeyEvent(vk, FALSE);
    Pump();
    ok();
  } else if (cmd == "play") {
    Play() ? ok() : (void)(std::cout << "error not played" << std::endl);
  } else if (cmd == "stop") {
    Stop();
    ok();
  } else if (cmd == "status") {
    UpdateStatus();
    ok(status_->text().toStdString());
  } else if (cmd == "highlight") {
    // The highlight colours the viewers draw selections in, as #rrggbb.
    char words[32];
    const COLORREF h = GetSysColor(COLOR_HIGHLIGHT), t = GetSysColor(COLOR_HIGHLIGHTTEXT);
    std::snprintf(words, sizeof words, "#%02x%02x%02x #%02x%02x%02x", GetRValue(h), GetGValue(h),
                  GetBValue(h), GetRValue(t), GetGValue(t), GetBValue(t));
    ok(words);
  } else if (cmd == "toolbar") {
    // The tool bar's optional actions that are shown, as they are after the event loop's turn.
    ShowToolbarActions();
    std::string shown;
    if (pageAct_->isVisible()) shown += " page";
    if (playAct_->isVisible()) shown += " play";
    ok(shown.empty() ? "none" : shown.substr(1));
  } else if (cmd == "info") {
    ok(infoBar_->isVisible() ? infoText_->text().toStdString() : std::string());
  } else if (cmd == "hex") {
    ShowHex();
    choice_.className == ViewerClass[FT_HEX] ? ok() : (void)(std::cout << "error hex" << std::endl);
  } else if (cmd == "info-hex") {
    // The information bar's button, as a click on it.
    infoHex_->isVisible() ? (infoHex_->click(), ok())
                          : (void)(std::cout << "error no hex button" << std::endl);
  } else if (cmd == "findbar") {
    // Ctrl+F, the text typed, Enter.
    ShowFindBar();
    findEdit_->setText(arg);
    emit findEdit_->returnPressed();
    ok(findBar_->isVisible() ? "bar " + findStatus_->text().toStdString() : "no bar");
  } else if (cmd == "goto") {
    gotoAct_->isEnabled() && GoToText(arg) ? ok() : (void)(std::cout << "error goto" << std::endl);
  } else if (cmd == "top-line") {
    // The text at the top of the viewer's window, as it is drawn now.
    if (!view_) {
      std::cout << "error no file" << std::endl;
      return;
    }
    // The recorded runs are dropped and the window is redrawn at once by UpdateWindow, so the list
    // holds just this drawing and no text from before a scroll.
    TessClearTextRuns(view_);
    InvalidateRect(view_, nullptr, TRUE);
    UpdateWindow(view_);
    int top = INT_MAX;
    std::string text;
    for (int i = 0, n = TessGetTextRunCount(view_); i < n; ++i) {
      TessTextRun run{};
      // Keeps the run with the smallest top. The comparison is strict, so of several runs on the
      // same line the one drawn first is kept; empty runs do not count.
      if (TessGetTextRun(view_, i, &run) && run.bounds.top < top && run.length > 0) {
        top = run.bounds.top;
        text = run.utf8 ? run.utf8 : hostcore::AnsiToUtf8(std::string(run.bytes, run.length));
      }
    }
    ok(text);
  } else if (cmd == "fit") {
    ShowFitted(arg != "off");
    // Answers with what is really shown, because a request to fit without a picture ends in the
    // viewer's window.
    ok(stack_->currentWidget() == picture_view_ ? "fitted" : "viewer");
  } else if (cmd == "close") {
    CloseFile();
    ok();
  } else if (cmd == "quit") {
    ok();
    QCoreApplication::quit();
  } else {
    std::cout << "error unknown command" << std::endl;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Help and version need no display: answered before Qt looks for one.
  QString file;
  bool remote = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--remote") {
      remote = true;
    } else if (a == "--help" || a == "-h") {
      std::printf(
          "Usage: tessaline-desktop [--help] [--version] [FILE]\n"
          "Shows FILE in its Tessaline viewer, in a window of the desktop. The manual page "
          "tessaline-desktop(1) tells more; the command-line tool is tessaline(1).\n");
      return 0;
    } else if (a == "--version") {
      std::printf("tessaline-desktop 0.1\n");
      return 0;
    } else if (!a.empty() && a[0] == '-' && a != "-") {
      std::fprintf(stderr,
                   "tessaline-desktop: unknown option '%s'\nTry 'tessaline-desktop --help'.\n",
                   argv[i]);
      return 2;
    } else {
      // With several names the last one wins. A single "-" gets here too and is taken as a file
      // name.
      file = QString::fromLocal8Bit(argv[i]);
    }
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName("Tessaline");
  MainWindow w;
  if (remote) w.EnableRemote();
  w.show();
  if (!file.isEmpty()) {
    // Runs once the event loop has started, after the window is shown. The view then gets the
    // laid-out size, and a box raised by the open has its parent window on the screen.
    QTimer::singleShot(0, &w, [&w, file, remote] {
      bool ok = w.OpenFile(file);
      if (remote) std::cout << (ok ? "ready" : "error open") << std::endl;
    });
  } else if (remote) {
    QTimer::singleShot(0, &w, [] { std::cout << "ready" << std::endl; });
  }
  return app.exec();
}
