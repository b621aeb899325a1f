// The window's layout, as designed: every page's controls with their place,
// caption and order, the file dialogs, and the handler of every button. What
// the window does with them is in fmciku.cpp.
#include "fmciku.h"

#include "app_icon.h"
#include "window_services.h"
#include "entry_item_delegate.h"
#include "entry_list_model.h"
#include "generation_progress.h"
#include "list_box.h"
#include "target_types.h"
#include "file_dialog.h"
#include "user_dialogs.h"
#include "widgets.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyle>

#include <algorithm>

namespace {

const QString windowCaption = QStringLiteral("Corvantis词库整理辅助工具V1.1");

// Download addresses on the welcome page: placeholders until real ones exist.
// Short enough that each line stays inside its group box at any scale.
const QString targetTrainerDownload = QStringLiteral("http://corvantis.example/");
const QString sourceLibrariesDownload = QStringLiteral("http://qqss.example/ciku/");
const QString otherLibrariesDownload = QStringLiteral("http://woaibei.example/ciku/");

constexpr int buttonWidth = 75;
constexpr int buttonHeight = 25;
constexpr int buttonTop = 278;
constexpr int backLeft = 216;
constexpr int nextLeft = 304;
constexpr int closeLeft = 392;
const QRect groupBoxGeometry(32, 32, 457, 233);
const QRect innerBoxGeometry(16, 24, 425, 193);
// Where page 4 says how many entries it lists: left of the buttons.
const QRect countTextGeometry(32, 274, 176, 40);

// 12-pixel 宋体, or else a family made for Simplified Chinese. Not merely
// the first family that covers Chinese: with Debian's CJK fonts that is
// "Noto Sans CJK HK", whose punctuation (，。、) sits centred, the
// Traditional way.
QFont windowFont()
{
    const QStringList preferred = {
        QStringLiteral("宋体"),                // Windows
        QStringLiteral("SimSun"),
        QStringLiteral("Microsoft YaHei"),     // Windows without SimSun
        QStringLiteral("Noto Sans CJK SC"),    // Debian's default CJK font, fonts-noto-cjk
        QStringLiteral("Source Han Sans SC"),
        QStringLiteral("WenQuanYi Zen Hei"),
        QStringLiteral("WenQuanYi Micro Hei"),
    };
    QStringList families;
    for (const QString& family : preferred) {
        if (QFontDatabase::hasFamily(family))
            families << family;
    }
    if (families.isEmpty()) {
        // Some other Chinese family; one named for the mainland (SC, GB, CN) first.
        const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
        static const QRegularExpression mainland(QStringLiteral("\\b(SC|GB|CN)\\b"));
        const auto found = std::find_if(chinese.begin(), chinese.end(),
                                        [](const QString& family) { return mainland.match(family).hasMatch(); });
        if (found != chinese.end())
            families << *found;
        else if (!chinese.isEmpty())
            families << chinese.constFirst();
    }
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(12);
    return font;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& caption, int left, int top)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->move(left, top);
    setCaption(label, caption);
    return label;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QRect& geometry)
{
    auto* button = new TAccessKeyButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    // Enter presses the button that has the focus, as Space does.
    button->setAutoDefault(true);
    return button;
}

// The buttons along the bottom of every page: Back, Next (Generate on the
// last page) and Close, each with its place, caption and handler.
enum class TStep { back, forward, close };

struct TStepButton {
    QWidget* TfmCIKU::*page;
    QPushButton* TfmCIKU::*button;
    const char* name;
    TStep step;
    void (TfmCIKU::*click)();
    const char* caption = nullptr; // UTF-8; null for the step's usual caption
};

const TStepButton stepButtons[] = {
    {&TfmCIKU::TabSheet1, &TfmCIKU::Button20, "Button20", TStep::forward, &TfmCIKU::Button20Click},
    {&TfmCIKU::TabSheet1, &TfmCIKU::Button21, "Button21", TStep::close, &TfmCIKU::Button4Click},
    {&TfmCIKU::TabSheet2, &TfmCIKU::Button2, "Button2", TStep::back, &TfmCIKU::Button2Click},
    {&TfmCIKU::TabSheet2, &TfmCIKU::Button3, "Button3", TStep::forward, &TfmCIKU::Button3Click},
    {&TfmCIKU::TabSheet2, &TfmCIKU::Button4, "Button4", TStep::close, &TfmCIKU::Button4Click},
    {&TfmCIKU::TabSheet3, &TfmCIKU::Button6, "Button6", TStep::back, &TfmCIKU::Button6Click},
    {&TfmCIKU::TabSheet3, &TfmCIKU::Button7, "Button7", TStep::forward, &TfmCIKU::Button7Click},
    {&TfmCIKU::TabSheet3, &TfmCIKU::Button8, "Button8", TStep::close, &TfmCIKU::Button4Click},
    {&TfmCIKU::TabSheet4, &TfmCIKU::Button10, "Button10", TStep::back, &TfmCIKU::Button10Click},
    {&TfmCIKU::TabSheet4, &TfmCIKU::Button5, "Button5", TStep::forward, &TfmCIKU::Button5Click},
    {&TfmCIKU::TabSheet4, &TfmCIKU::Button9, "Button9", TStep::close, &TfmCIKU::Button4Click},
    {&TfmCIKU::TabSheet5, &TfmCIKU::Button11, "Button11", TStep::back, &TfmCIKU::Button11Click},
    {&TfmCIKU::TabSheet5, &TfmCIKU::Button12, "Button12", TStep::forward, &TfmCIKU::Button12Click,
     "生成(&B)"},
    {&TfmCIKU::TabSheet5, &TfmCIKU::Button13, "Button13", TStep::close, &TfmCIKU::Button4Click},
};

QString stepCaption(const TStepButton& row)
{
    if (row.caption)
        return QString::fromUtf8(row.caption);
    switch (row.step) {
    case TStep::back:
        return QStringLiteral("上一步(&U)");
    case TStep::forward:
        return QStringLiteral("下一步(&N)");
    case TStep::close:
        break;
    }
    return QStringLiteral("关闭(&C)");
}

int stepLeft(TStep step)
{
    switch (step) {
    case TStep::back:
        return backLeft;
    case TStep::forward:
        return nextLeft;
    case TStep::close:
        break;
    }
    return closeLeft;
}

// The button that takes `step` on `page`; null where the page has none.
QPushButton* stepButton(const TfmCIKU& window, const QWidget* page, TStep step)
{
    for (const TStepButton& row : stepButtons) {
        if (window.*row.page == page && row.step == step)
            return window.*row.button;
    }
    return nullptr;
}

QGroupBox* makeGroupBox(QWidget* parent, const char* name, const QString& caption)
{
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(groupBoxGeometry);
    return box;
}

QRadioButton* makeRadioButton(QWidget* parent, const char* name, const QString& caption,
                              const QRect& geometry, bool enabled, bool checked = false)
{
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    button->setEnabled(enabled);
    button->setChecked(checked);
    return button;
}

// A sunken box for a group of radio buttons; it never scrolls. The buttons
// go into its widget, a group named `group`.
QScrollArea* makeScrollBox(QWidget* parent, const char* name, const QString& group)
{
    auto* box = new QScrollArea(parent);
    drawFrameOnPixels(box);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(innerBoxGeometry);
    box->setFocusPolicy(Qt::NoFocus); // the radio buttons inside take the focus
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setWidgetResizable(true);
    box->setWidget(new TRadioGroup(group));
    return box;
}

QWidget* makePage(QStackedWidget* frame, const char* name)
{
    auto* page = new QWidget;
    page->setObjectName(QLatin1String(name));
    frame->addWidget(page);
    return page;
}

void chainTabOrder(const QList<QWidget*>& widgets)
{
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

} // namespace

TfmCIKU::TfmCIKU(TUserDialogs& dialogs, const TWindowServices& services, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      dialogs_(dialogs), services_(services), listItems_(new TEntryListModel(this))
{
    setObjectName(QStringLiteral("fmCIKU"));
    setWindowTitle(windowCaption);
    // What the taskbar shows: the application's title, without the version.
    setWindowIconText(services_.title());
    setWindowIcon(cikuIcon());
    setFont(windowFont());

    buildPageFrame();
    buildPage1();
    buildPage2();
    buildPage3();
    buildPage4();
    buildPage5();
    setTabOrders();
    describePages();
    buildDialogs();
    restoreTargetChoice();

    for (const TStepButton& row : stepButtons)
        connect(this->*row.button, &QPushButton::clicked, this, row.click);
    connect(Button1, &QPushButton::clicked, this, &TfmCIKU::Button1Click);

    // 501 x 310 client area, centred on the desktop.
    const QSize clientSize(501, 310);
    const QRect desktop = screen() ? screen()->availableGeometry() : QRect(QPoint(), clientSize);
    setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, clientSize, desktop));

    // A file dropped anywhere on the window is taken by the window; the path
    // box, which would take a dropped text of its own, takes none.
    setAcceptDrops(true);
    filNam->setAcceptDrops(false);

    FormCreate();
}

TfmCIKU::~TfmCIKU() = default;

void TfmCIKU::buildPageFrame()
{
    PageControl1 = new QStackedWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Larger than the window and shifted up and left: the page face sits
    // where a tabbed frame's would, so the frame's edges lie outside the window.
    PageControl1->setGeometry(-14, -37, 535, 374);
    // The page face starts at (-10, -10) in the window: even, so that at 150 %
    // every control's edge falls on a whole pixel and no frame line is lost.
    PageControl1->setContentsMargins(4, 27, 4, 4);
    TabSheet1 = makePage(PageControl1, "TabSheet1");
    TabSheet2 = makePage(PageControl1, "TabSheet2");
    TabSheet3 = makePage(PageControl1, "TabSheet3");
    TabSheet4 = makePage(PageControl1, "TabSheet4");
    TabSheet5 = makePage(PageControl1, "TabSheet5");
}

void TfmCIKU::buildPage1()
{
    GroupBox6 = makeGroupBox(TabSheet1, "GroupBox6", QStringLiteral("欢迎使用... ..."));
    Label8 = makeLabel(GroupBox6, "Label8", QStringLiteral("使用说明："), 24, 34);
    QFont bold = Label8->font();
    bold.setBold(true);
    Label8->setFont(bold);
    Label8->adjustSize();
    Label9 = makeLabel(GroupBox6, "Label9",
                       QStringLiteral("本软件实现把轻轻松松背单词与我爱背单词的词库转化到Corvantis（包括"),
                       24, 58);
    Label10 = makeLabel(GroupBox6, "Label10", QStringLiteral("Pelgrind、Brastovane）下使用。"), 24, 74);
    Label2 = makeLabel(GroupBox6, "Label2",
                       QStringLiteral("在Corvantis（包括Pelgrind、Brastovane）中，直接采用添加方式导入本"),
                       24, 104);
    Label11 = makeLabel(GroupBox6, "Label11", QStringLiteral("程序生成文件。"), 24, 120);
    Label3 = makeLabel(GroupBox6, "Label3", QStringLiteral("2002年12月16日发布"), 321, 149);
    Bevel1 = new TBevel(GroupBox6);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setGeometry(10, 152, 433, 18);
    Bevel1->lower(); // under Label3, which overlaps its top
    Label5 = makeLabel(GroupBox6, "Label5",
                       QStringLiteral("Corvantis（包括Pelgrind、Brastovane）下载：") + targetTrainerDownload,
                       23, 179);
    Label6 = makeLabel(GroupBox6, "Label6",
                       QStringLiteral("轻轻松松背单词词库下载：") + sourceLibrariesDownload, 23, 195);
    Label7 = makeLabel(GroupBox6, "Label7",
                       QStringLiteral("我爱背单词词库下载：") + otherLibrariesDownload, 23, 211);

    makeStepButtons(TabSheet1);
}

void TfmCIKU::buildPage2()
{
    makeStepButtons(TabSheet2);
    GroupBox2 = makeGroupBox(TabSheet2, "GroupBox2", QStringLiteral("指定源文件格式："));
    ScrollBox1 = makeScrollBox(GroupBox2, "ScrollBox1", GroupBox2->title());
    QWidget* formats = ScrollBox1->widget();
    RadioButton3 = makeRadioButton(formats, "RadioButton3",
                                   QStringLiteral("Corvantis（又名：Brastovane）词库文件格式"),
                                   {31, 17, 353, 17}, false);
    RadioButton1 = makeRadioButton(formats, "RadioButton1", QStringLiteral("轻轻松松背单词词库文件"),
                                   {31, 38, 377, 17}, true, true);
    RadioButton2 = makeRadioButton(formats, "RadioButton2", QStringLiteral("我爱背单词词库文件"),
                                   {31, 58, 377, 17}, false);
}

void TfmCIKU::buildPage3()
{
    makeStepButtons(TabSheet3);
    GroupBox1 = makeGroupBox(TabSheet3, "GroupBox1", QStringLiteral("打开源文件："));
    Label4 = makeLabel(GroupBox1, "Label4", QStringLiteral("Label4"), 33, 66);
    filNam = new QLineEdit(QStringLiteral("filNam"), GroupBox1);
    filNam->setObjectName(QStringLiteral("filNam"));
    filNam->setGeometry(32, 88, 401, 20);
    // Read-only rather than disabled: the path cannot be edited, yet Tab and
    // a screen reader's reading reach it.
    filNam->setReadOnly(true);
    showAsReadOnly(filNam, palette());
    Button1 = makeButton(GroupBox1, "Button1", QStringLiteral("打开其他..."), {337, 114, 91, 25});
}

void TfmCIKU::buildPage4()
{
    GroupBox3 = makeGroupBox(TabSheet4, "GroupBox3", QStringLiteral("提取数据："));
    // Created before the list, so the list covers it whenever it is shown.
    Label1 = makeLabel(GroupBox3, "Label1", QStringLiteral("Label1"), 120, 104);
    ListBox1 = new TListBox(GroupBox3);
    ListBox1->setObjectName(QStringLiteral("ListBox1"));
    drawFrameOnPixels(ListBox1);
    ListBox1->setGeometry(innerBoxGeometry);
    ListBox1->setItemHeight(TEntryListModel::itemHeight);
    ListBox1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListBox1->setModel(listItems_);
    ListBox1->setItemDelegate(new TEntryItemDelegate(TEntryListModel::itemHeight, ListBox1));
    Label12 = makeLabel(TabSheet4, "Label12", {}, countTextGeometry.left(), countTextGeometry.top());
    Label12->setWordWrap(true);
    Label12->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    Label12->setGeometry(countTextGeometry);
    Label12->hide();
    makeStepButtons(TabSheet4);
}

void TfmCIKU::buildPage5()
{
    GroupBox4 = makeGroupBox(TabSheet5, "GroupBox4", QStringLiteral("指定生成文件格式："));
    ScrollBox2 = makeScrollBox(GroupBox4, "ScrollBox2", GroupBox4->title());
    QWidget* formats = ScrollBox2->widget();
    RadioButton5 = makeRadioButton(formats, "RadioButton5",
                                   QStringLiteral("生成Corvantis（又名：Brastovane）词库文件格式"),
                                   {31, 17, 353, 17}, true, true);
    RadioButton7 = makeRadioButton(formats, "RadioButton7", QStringLiteral("生成轻轻松松背单词词库文件"),
                                   {31, 38, 377, 17}, false);
    RadioButton8 = makeRadioButton(formats, "RadioButton8", QStringLiteral("生成我爱背单词词库文件"),
                                   {31, 58, 377, 17}, false);
    RadioButton6 = makeRadioButton(formats, "RadioButton6", QStringLiteral("生成Anki卡组"), {31, 79, 377, 17}, true);
    RadioButton9 = makeRadioButton(formats, "RadioButton9", QStringLiteral("生成单词表（墨墨、欧路、扇贝、Quizlet等）"),
                                   {31, 100, 377, 17}, true);
    makeStepButtons(TabSheet5);
    generationProgress_ = new TGenerationProgress(formats, {Button11, Button12});
    Label13 = generationProgress_->label();
    ProgressBar1 = generationProgress_->bar();
    Button14 = generationProgress_->cancelButton();
}

void TfmCIKU::makeStepButtons(QWidget* page)
{
    for (const TStepButton& row : stepButtons) {
        if (this->*row.page == page)
            this->*row.button = makeButton(page, row.name, stepCaption(row),
                                           {stepLeft(row.step), buttonTop, buttonWidth, buttonHeight});
    }
}

void TfmCIKU::setTabOrders()
{
    const QList<QList<QWidget*>> tabOrders = {
        {Button20, Button21},
        {Button2, Button3, Button4, RadioButton1, RadioButton2, RadioButton3},
        {Button6, Button7, Button8, filNam, Button1},
        {ListBox1, Button5, Button9, Button10},
        {RadioButton7, RadioButton8, RadioButton5, RadioButton6, RadioButton9, Button14, Button11, Button12, Button13},
    };
    for (const QList<QWidget*>& controls : tabOrders)
        chainTabOrder(controls);
}

void TfmCIKU::describePages()
{
    for (QGroupBox* box : {GroupBox6, GroupBox2, GroupBox1, GroupBox3, GroupBox4})
        describePage(box->parentWidget(), box->title());
    // The welcome page's text is what a screen reader says on arriving there.
    QStringList welcome;
    for (const QLabel* label : {Label8, Label9, Label10, Label2, Label11, Label3, Label5, Label6, Label7})
        welcome << label->text();
    GroupBox6->setAccessibleDescription(welcome.join(QLatin1Char(' ')));
    describePage(TabSheet1, GroupBox6->title() + QLatin1Char(' ') + GroupBox6->accessibleDescription());
}

void TfmCIKU::buildDialogs()
{
    OpenDialog1 = new TFileDialog(TFileDialogRequest::TKind::open, dialogs_, this);
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setFileName(QStringLiteral("*.gds"));
    OpenDialog1->setFilters({QStringLiteral("*.gds (*.gds)"), QStringLiteral("*.* (*)")});

    SaveDialog1 = new TFileDialog(TFileDialogRequest::TKind::save, dialogs_, this);
    SaveDialog1->setObjectName(QStringLiteral("SaveDialog1"));
    SaveDialog1->setFileName(QStringLiteral("*.emc"));
    // Each save dialog's types from its table, which the type chosen is
    // looked up in again (target_types.h).
    SaveDialog1->setFilters(fileTypes(importFileTypes()));
    SaveDialog1->setDefaultExt(QStringLiteral("emc"));
    SaveDialog1->keepChoices();

    SaveDialog2 = new TFileDialog(TFileDialogRequest::TKind::save, dialogs_, this);
    SaveDialog2->setObjectName(QStringLiteral("SaveDialog2"));
    SaveDialog2->setFileName(QStringLiteral("*.apkg"));
    SaveDialog2->setFilters(fileTypes(ankiTypes()));
    SaveDialog2->setExtensionRule(TFileDialog::TExtensionRule::filterExt);
    SaveDialog2->keepChoices();

    SaveDialog3 = new TFileDialog(TFileDialogRequest::TKind::save, dialogs_, this);
    SaveDialog3->setObjectName(QStringLiteral("SaveDialog3"));
    SaveDialog3->setFileName(QStringLiteral("*.txt"));
    SaveDialog3->setFilters(fileTypes(wordListTypes()));
    SaveDialog3->setExtensionRule(TFileDialog::TExtensionRule::filterExt);
    SaveDialog3->keepChoices();
}

void TfmCIKU::describePage(QWidget* page, const QString& caption)
{
    for (const TStepButton& row : stepButtons) {
        if (this->*row.page == page)
            (this->*row.button)->setAccessibleDescription(caption);
    }
}

QPushButton* TfmCIKU::forwardButton(QWidget* page) const
{
    return stepButton(*this, page, TStep::forward);
}

QPushButton* TfmCIKU::backButton(QWidget* page) const
{
    return stepButton(*this, page, TStep::back);
}
