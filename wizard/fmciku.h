// The wizard window: five pages that lead from a ".gds" word library to a
// ".emc" import file. Controls are public members named by kind and number
// (Button7, Label4, TabSheet3), the names handlers and tests refer to them by.
//
// One class, two files: fmciku_layout.cpp builds the window as designed (the
// constructor, buildPage1 to buildPage5, the tab order, the file dialogs and
// the step buttons of every page); fmciku.cpp is what it does (the handlers,
// the page changes and the focus, the preview and the generation runs).
#pragma once

#include "format_choice.h"
#include "gds_reader.h"
#include "generation_run.h"
#include "list_box.h"

#include <QWidget>

#include <QList>

#include <filesystem>
#include <span>

class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QStackedWidget;
class TEntryListModel;
struct TEntryReading;
class TFileDialog;
class TGenerationProgress;
class TUserDialogs;
struct TTargetType;
class TWindowServices;

class TfmCIKU : public QWidget {
    Q_OBJECT

public:
    TfmCIKU(TUserDialogs& dialogs, const TWindowServices& services, QWidget* parent = nullptr);
    ~TfmCIKU() override;

    // The one way pages change.
    void whatNext(QWidget* page);
    // The same, the focus going to `focus` on that page.
    void whatNext(QWidget* page, QWidget* focus);

    // Shows `text` in a modal box with one OK button; returns once dismissed.
    void showMessage(const QString& text);

    // Takes `fileName` as the source library, as if confirmed in page 3's
    // "打开其他..." dialog: filNam shows it, Label4 its title when the file
    // opens, and the dialog starts from it next time. True when it opened.
    bool openSourceLibrary(const QString& fileName);
    // Why the last library chosen did not open, naming it; empty when it opened.
    QString sourceOpenFailure() const { return sourceOpenFailure_; }

    // Page frame: shows one page face at a time and no tabs.
    QStackedWidget* PageControl1;
    QWidget* TabSheet1;
    QWidget* TabSheet2;
    QWidget* TabSheet3;
    QWidget* TabSheet4;
    QWidget* TabSheet5;

    // Page 1: welcome.
    QGroupBox* GroupBox6;
    QLabel* Label8;
    QLabel* Label9;
    QLabel* Label10;
    QLabel* Label2;
    QLabel* Label11;
    QLabel* Label3;
    QWidget* Bevel1;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label7;
    QPushButton* Button20;
    QPushButton* Button21;

    // Page 2: source format.
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QGroupBox* GroupBox2;
    QScrollArea* ScrollBox1;
    QRadioButton* RadioButton3;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;

    // Page 3: source file.
    QPushButton* Button6;
    QPushButton* Button7;
    QPushButton* Button8;
    QGroupBox* GroupBox1;
    QLabel* Label4;
    QLineEdit* filNam;
    QPushButton* Button1;

    // Page 4: extracted data.
    QGroupBox* GroupBox3;
    QLabel* Label1;
    TListBox* ListBox1;
    QLabel* Label12; // beside the buttons: how many entries, and what did not fit
    QPushButton* Button10;
    QPushButton* Button5;
    QPushButton* Button9;

    // Page 5: target format.
    QGroupBox* GroupBox4;
    QScrollArea* ScrollBox2;
    QRadioButton* RadioButton5;
    QRadioButton* RadioButton7;
    QRadioButton* RadioButton8;
    QRadioButton* RadioButton6;
    QRadioButton* RadioButton9;
    QPushButton* Button11;
    QPushButton* Button12;
    QPushButton* Button13;
    // Under the choices while a long run goes on: what it is doing, the
    // entries done and a button that stops it.
    QLabel* Label13;
    QProgressBar* ProgressBar1;
    QPushButton* Button14;

    // Dialogs: their file names are the source and the target path.
    TFileDialog* OpenDialog1;
    TFileDialog* SaveDialog1;
    TFileDialog* SaveDialog2; // Anki: the package or the text file, as its type says
    TFileDialog* SaveDialog3; // the word list or the word-and-meaning table

    // The preview list's items.
    TEntryListModel* listItems() const { return listItems_; }

public slots:
    void FormCreate();
    void Button20Click();
    void Button2Click();
    void Button3Click();
    void Button1Click();
    void Button6Click();
    void Button7Click();
    void Button10Click();
    void Button5Click();
    void Button11Click();
    void Button12Click();
    void Button4Click();

protected:
    // One local file dropped on any page is opened as page 3's "打开其他..."
    // would, and page 3 shows it; anything else is refused.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Enter on anything but a push button presses the page's forward button,
    // as a wizard's default button is pressed.
    void keyPressEvent(QKeyEvent* event) override;
    // Closed while a run goes on, the window waits for the run to stop,
    // leaving nothing behind, and then closes.
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Reads the entries of the opened library for the preview.
    virtual TEntryReading readPreviewEntries(ciku::TGdsReader& reader,
                                             const std::filesystem::path& library);

private:
    // The layout (fmciku_layout.cpp).
    // PageControl1 and its five pages.
    void buildPageFrame();
    void buildPage1();
    void buildPage2();
    void buildPage3();
    void buildPage4();
    void buildPage5();
    // The page's Back, Next and Close buttons, as the page's row of steps gives them.
    void makeStepButtons(QWidget* page);
    void setTabOrders();
    // Every page's caption (the welcome page: its whole text) as the
    // description of its buttons.
    void describePages();
    void buildDialogs();
    // Tells assistive technology which page a control is on: the page's
    // caption becomes the description of its buttons.
    void describePage(QWidget* page, const QString& caption);
    // The page's Next, or Generate, button.
    QPushButton* forwardButton(QWidget* page) const;
    // The page's Back button; null on the welcome page.
    QPushButton* backButton(QWidget* page) const;

    // The behaviour (fmciku.cpp).
    // The control that takes the focus when `page` comes up: the list on
    // page 4 (its first item current), else the forward button, else Back.
    QWidget* focusTarget(QWidget* page) const;
    // Gives the focus to `control` and has it marked.
    void focusControl(QWidget* control);

    // Asks for a source library and shows its path and title; true when the file opened.
    bool chooseSourceLibrary();
    // Shows the open dialog's file name and, when the file opens, its title.
    bool showSourceLibrary();
    // Shows `caption` as the library's title, `spoken` being what a screen
    // reader says for it.
    void showLibraryTitle(const QString& caption, const QString& spoken);
    // Page 4 with what reading `library` gave: the list and its count, or
    // why there is none.
    void showPreview(TEntryReading reading, const std::filesystem::path& library);
    // Page 4 while the library is read: progress text, no list, Next disabled.
    void showExtractingLook();
    // `countText` says how many entries the list holds.
    void showExtractedLook(const QString& countText);
    // Page 4 after a failed extraction: why, and the way back; Next disabled.
    void showFailedLook(const QString& reason);
    // Ends an extraction that failed: page 4 says so and why, and the error
    // box says `reason` (the page `shownReason`, when given).
    void failExtraction(const QString& reason, const QString& shownReason = {});
    // The message after a generation run: the file written and a way to its
    // folder, or what failed, where and why.
    void reportGeneration(const ciku::TConversionResult& result, const ciku::TFormatChoice& choice,
                          const QString& finished, const QString& target);
    void qqss2crvt();
    void qqss2anki();
    void qqss2words();
    // Shows `dialog` in the library's folder (or the one its last target was
    // chosen in); true when a target was chosen.
    bool askTarget(TFileDialog* dialog);
    // Keeps page 5's choice for the next run, which starts with it.
    void keepTargetChoice();
    void restoreTargetChoice();
    // Asks for a target in `dialog`, whose types are `types`, and converts
    // the library into the format of the type chosen.
    void generateThrough(TFileDialog* dialog, std::span<const TTargetType> types);
    // Converts the library into the target `dialog` names and shows how it went.
    void generate(const TFileDialog* dialog, const ciku::TFormatChoice& choice, const QString& finished);

    TUserDialogs& dialogs_;
    const TWindowServices& services_;
    TEntryListModel* listItems_;
    // The reader's buffers live as long as the window; every read reuses
    // them. A generation run, on a thread of its own, has its own.
    ciku::TReadBuffers buffers_{};
    ciku::TReadBuffers runBuffers_{};
    TGenerationProgress* generationProgress_;
    bool closeAfterRun_ = false;
    QString sourceOpenFailure_;
};

// The program's one window, set by the program entry.
extern TfmCIKU* fmCIKU;
