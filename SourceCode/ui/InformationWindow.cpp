/*
 * Shows information about one of the player's shown records. loadAt has the free function
 * loadTrackInformation fill the shown state, then copies its strings into the labels, tables and
 * window title. Each time the window opens, the asSheet callback decides whether it is a
 * window-modal sheet on the main window or a floating tool window; its geometry is kept from one
 * closing to the next opening. Previous and Next step from position, followSelection reloads when
 * the selected row or its file changes, and lengthsFound and clearInformationLists refresh the
 * tables. selectedRow, asSheet, beep and openUrl are callbacks that can be replaced.
 */
#include "InformationWindow.h"

#include "Localizable.h"
#include "Text.h"
#include "modplayer.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QUrl>

namespace tarnolux {

namespace {

constexpr int kImageSize = 128;
const char* const kMainTitle = "Tarnolux";

// Texts from module files may be in any 8-bit encoding.
QString fileText(const std::string& text) {
    // Names and comments read from modules go through this conversion. Strings the application
    // builds, such as sizes, dates and paths, go through fromStdString directly.
    return QString::fromStdString(mac::stringWithDefaultCStringEncoding(text));
}

QLabel* field(QWidget* parent, const char* name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Plain text, so a module name that looks like markup is shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QTableWidget* table(QWidget* parent, const char* name, const QStringList& titles) {
    auto* t = new QTableWidget(0, int(titles.size()), parent);
    t->setObjectName(name);
    t->setHorizontalHeaderLabels(titles);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->hide();
    t->verticalHeader()->setDefaultSectionSize(t->fontMetrics().height() + 4);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

void setRows(QTableWidget* t, const std::vector<QStringList>& rows) {
    // Old cells are cleared before the row count changes. Cells past a row's list stay empty, and
    // the first row is selected only when a row exists.
    t->clearContents();
    t->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(rows[size_t(r)].size()); ++c)
            t->setItem(r, c, new QTableWidgetItem(rows[size_t(r)][c]));
    if (t->rowCount() == 0) return;
    t->selectRow(0);
    t->scrollToTop();
}

// The application's own image for TFMX songs.
QPixmap tfmxImage() {
    QPixmap image(kImageSize, kImageSize);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(40, 70, 140));
    painter.setPen(QPen(QColor(200, 210, 240), 4));
    painter.drawRoundedRect(QRectF(6, 6, kImageSize - 12, kImageSize - 12), 18, 18);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(34);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, kImageSize, kImageSize), Qt::AlignCenter, "TFMX");
    return image;
}

QPixmap fileImage(const QString& path) {
    // The platform's icon for the file, or the style's generic file icon when that is null, scaled
    // to fit 128 pixels keeping its aspect ratio.
    QIcon icon = QFileIconProvider().icon(QFileInfo(path));
    if (icon.isNull()) icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    return icon.pixmap(kImageSize, kImageSize)
        .scaled(kImageSize, kImageSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

bool openInfoAddress(const std::string& address, const std::function<bool(const QUrl&)>& open) {
    if (address.empty() || !open) return false;
    // StrictMode parsing; only a valid http or https address with a host reaches open. Anything
    // else, such as a mailto address with no host, returns false without calling it.
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != "http" && scheme != "https")) return false;
    return open(url);
}

InformationWindow::InformationWindow(modplayer& player, QWidget* mainWindow)
    : QDialog(mainWindow), player(player), mainWindow(mainWindow) {
    setObjectName("informationWindow");
    // Default actions; they can be replaced after construction.
    beep = [] { QApplication::beep(); };
    openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    build();
    resize(520, 600);
}

void InformationWindow::build() {
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    infoimage = new QLabel(this);
    infoimage->setObjectName("infoimage");
    infoimage->setFixedSize(kImageSize, kImageSize);
    infoimage->setAlignment(Qt::AlignCenter);
    top->addWidget(infoimage, 0, Qt::AlignTop);

    auto* form = new QFormLayout;
    infoSongname = field(this, "infoSongname");
    infoModtyp = field(this, "infoModtyp");
    infoBpm = field(this, "infoBpm");
    infoPattern = field(this, "infoPattern");
    infoInstrument = field(this, "infoInstrument");
    infoLabelIns = new QLabel(QString::fromStdString(localizedString("infoLabelIns")), this);
    infoLabelIns->setObjectName("infoLabelIns");
    infoSubSongNum = field(this, "infoSubSongNum");
    infoTime = field(this, "infoTime");
    infoFilesize = field(this, "infoFilesize");
    infoDate = field(this, "infoDate");
    infoDate2 = field(this, "infoDate2");
    infoPath = field(this, "infoPath");
    infoPath->setWordWrap(true);
    infoURL = new QLabel(this);
    infoURL->setObjectName("infoURL");
    infoURL->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The clicked link text is ignored; the address is taken from shown.infoURL through
    // gotoInfoURL, so it passes the same scheme and host check.
    connect(infoURL, &QLabel::linkActivated, this, [this] { gotoInfoURL(); });
    form->addRow("Name:", infoSongname);
    form->addRow("Type:", infoModtyp);
    form->addRow("Tempo:", infoBpm);
    form->addRow("Patterns:", infoPattern);
    form->addRow(infoLabelIns, infoInstrument);
    form->addRow("Sub-Songs:", infoSubSongNum);
    form->addRow("Length:", infoTime);
    form->addRow("Size:", infoFilesize);
    form->addRow("Added:", infoDate);
    form->addRow("Last played:", infoDate2);
    form->addRow("Path:", infoPath);
    form->addRow("Address:", infoURL);
    top->addLayout(form, 1);
    layout->addLayout(top);

    infoTabView = new QTabWidget(this);
    infoTabView->setObjectName("infoTabView");
    auto* names = new QWidget(infoTabView);
    auto* namesLayout = new QHBoxLayout(names);
    tablesamples = table(names, "tablesamples", {"Samples"});
    tableinstruments = table(names, "tableinstruments", {"Instruments"});
    namesLayout->addWidget(tablesamples);
    namesLayout->addWidget(tableinstruments);
    infoSubSongTable = table(infoTabView, "infoSubSongTable", {"#", "In file", "Start", "End", "Length"});
    tableComment = new QPlainTextEdit(infoTabView);
    tableComment->setObjectName("tableComment");
    tableComment->setReadOnly(true);
    tableComment->setLineWrapMode(QPlainTextEdit::NoWrap);
    infoTabView->addTab(names, "Samples && Instruments");
    // The tab label comes from shown before any load. fillTables renames tab 1, which depends on
    // this being the second tab added.
    infoTabView->addTab(infoSubSongTable, QString::fromStdString(shown.subSongTabLabel));
    infoTabView->addTab(tableComment, "Comment");
    layout->addWidget(infoTabView, 1);
    // A click on a sample plays it over the MikMod module that plays.
    connect(tablesamples, &QTableWidget::cellClicked, this,
            [this](int row) { this->player.playSample(row); });

    auto* buttons = new QHBoxLayout;
    infoButtonPrev = new QPushButton("Previous", this);
    infoButtonPrev->setObjectName("infoButtonPrev");
    infoButtonNext = new QPushButton("Next", this);
    infoButtonNext->setObjectName("infoButtonNext");
    auto* reveal = new QPushButton("Show in File Manager", this);
    reveal->setObjectName("buttonsf");
    auto* close = new QPushButton("Close", this);
    close->setObjectName("closeInformation");
    connect(infoButtonPrev, &QPushButton::clicked, this, &InformationWindow::showPrevInfo);
    connect(infoButtonNext, &QPushButton::clicked, this, &InformationWindow::showNextInfo);
    connect(reveal, &QPushButton::clicked, this, [this] {
        const auto& rows = this->player.shownRecords();
        // currentInfoIndex is checked against the records as they are now before its path is
        // revealed.
        if (shown.currentInfoIndex >= 0 && size_t(shown.currentInfoIndex) < rows.size())
            this->player.showinfinder(rows[size_t(shown.currentInfoIndex)].fullPath());
    });
    connect(close, &QPushButton::clicked, this, &InformationWindow::closeInformation);
    buttons->addWidget(infoButtonPrev);
    buttons->addWidget(infoButtonNext);
    buttons->addStretch(1);
    buttons->addWidget(reveal);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Both stay disabled until the first load sets them from shown.
    infoButtonPrev->setEnabled(false);
    infoButtonNext->setEnabled(false);
    tableComment->setPlainText(" ");
}

void InformationWindow::showInformation() {
    // With no selectedRow callback or no selected row, the user hears a beep and the window is
    // left as it was.
    const std::optional<int> row = selectedRow ? selectedRow() : std::nullopt;
    if (!row) {
        if (beep) beep();
        return;
    }
    loadAt(*row);
    showPanel();
}

void InformationWindow::showPanel() {
    // An open window only refreshes its title: flags and modality are changed only while it is
    // hidden, since setWindowFlags hides a visible widget.
    if (isVisible()) {
        applyTitle();
        return;
    }
    sheet = asSheet && asSheet();
    // A sheet sits on the main window at the normal level; the window floats above the others.
    setWindowFlags(sheet ? Qt::WindowFlags(Qt::Dialog) : Qt::Tool | Qt::WindowStaysOnTopHint);
    setWindowModality(sheet ? Qt::WindowModal : Qt::NonModal);
    // The saved geometry is restored first, so a sheet keeps its saved size and only its position
    // is changed below.
    if (!keptGeometry.isEmpty()) restoreGeometry(keptGeometry);
    if (sheet && mainWindow) {
        // A sheet keeps its size and hangs from the top of the main window.
        QRect place = geometry();
        // Centring and then moving the top keeps the horizontal centre, so the sheet is centred
        // across the main window with its top edge on the main window's top.
        place.moveCenter(mainWindow->geometry().center());
        place.moveTop(mainWindow->geometry().top());
        setGeometry(place);
    }
    applyTitle();
    show();
    raise();
    activateWindow();
}

void InformationWindow::closeInformation() {
    close();
}

// Escape and other rejects go through close, so closeEvent still saves the geometry and resets the
// main title.
void InformationWindow::reject() {
    close();
}

void InformationWindow::closeEvent(QCloseEvent* event) {
    keptGeometry = saveGeometry();
    // The main title is reset even when the window was not a sheet; only applyTitle in sheet mode
    // changes it.
    if (mainWindow) mainWindow->setWindowTitle(kMainTitle);
    event->accept();
}

void InformationWindow::showPrevInfo() {
    // Going past either end still refreshes the buttons from shown, but loadAt returns false and
    // position stays.
    loadAt(position - 1);
}

void InformationWindow::showNextInfo() {
    loadAt(position + 1);
}

void InformationWindow::gotoInfoURL() {
    openInfoAddress(shown.infoURL, openUrl);
}

bool InformationWindow::loadTrackInformation(int index) {
    return loadAt(index);
}

bool InformationWindow::loadAt(int index) {
    const int rows = int(player.shownRecords().size());
    const bool loaded = tarnolux::loadTrackInformation(player, shown, index);
    infoButtonPrev->setEnabled(shown.infoButtonPrev);
    infoButtonNext->setEnabled(shown.infoButtonNext);
    // The buttons are updated from shown before this check, so even an index out of range leaves
    // them matching the loader's result.
    if (index < 0 || index >= rows) return false;
    // Walking on from a record whose file is gone reaches the ones after it.
    position = index;
    // followedRow and followedPath let followSelection skip a reload of the record already shown.
    followedRow = index;
    followedPath = player.shownRecords()[size_t(index)].fullPath();
    // On failure the previous texts and tables stay on screen.
    if (!loaded) {
        if (beep) beep();
        return false;
    }
    fillTexts();
    fillTables();
    applyTitle();
    return true;
}

void InformationWindow::fillTexts() {
    infoSongname->setText(fileText(shown.infoSongname));
    infoModtyp->setText(fileText(shown.infoModtyp));
    infoBpm->setText(fileText(shown.infoBpm));
    infoPattern->setText(fileText(shown.infoPattern));
    infoInstrument->setText(fileText(shown.infoInstrument));
    infoLabelIns->setText(QString::fromStdString(shown.infoLabelIns));
    infoSubSongNum->setText(QString::fromStdString(shown.infoSubSongNum));
    infoTime->setText(QString::fromStdString(shown.infoTime));
    infoFilesize->setText(QString::fromStdString(shown.infoFilesize));
    infoDate->setText(QString::fromStdString(shown.infoDate));
    infoDate2->setText(QString::fromStdString(shown.infoDate2));
    infoPath->setText(QString::fromStdString(shown.infoPath));
    const QString address = QString::fromStdString(shown.infoURL);
    infoURL->setText(address.isEmpty() ? QString()
                                       : "<a href=\"" + address.toHtmlEscaped() +
                                             "\" style=\"color:blue; text-decoration:underline\">" +
                                             address.toHtmlEscaped() + "</a>");
    infoURL->setToolTip(address);
    const auto& rows = player.shownRecords();
    // "tfmx.icns" selects the drawn TFMX picture and an empty name clears the image. Any other
    // name shows the icon of the file at currentInfoIndex.
    if (shown.infoimage == "tfmx.icns")
        infoimage->setPixmap(tfmxImage());
    else if (shown.infoimage.empty())
        infoimage->clear();
    else
        infoimage->setPixmap(
            fileImage(QString::fromStdString(rows[size_t(shown.currentInfoIndex)].fullPath())));
    // The image name is kept as a property next to the pixmap.
    infoimage->setProperty("imageName", QString::fromStdString(shown.infoimage));

    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(9);
    tableComment->setFont(fixed);
    // An empty comment is shown as a single space, the same text build starts with.
    tableComment->setPlainText(fileText(shown.tableComment.empty() ? std::string(" ") : shown.tableComment));
    // Each load shows a long comment from its top.
    tableComment->moveCursor(QTextCursor::Start);
    tableComment->ensureCursorVisible();
}

void InformationWindow::fillTables() {
    std::vector<QStringList> samples, instruments, songs;
    for (const std::string& name : shown.samples_record) samples.push_back({fileText(name)});
    for (const std::string& name : shown.instruments_record) instruments.push_back({fileText(name)});
    for (const InfoSubSongRow& row : shown.infoSubSongRecord)
        songs.push_back({QString::fromStdString(row.Number), QString::number(row.SongNumberInFile),
                         QString::number(row.Start), QString::number(row.End), QString::number(row.Length)});
    setRows(tablesamples, samples);
    setRows(tableinstruments, instruments);
    setRows(infoSubSongTable, songs);
    infoTabView->setTabText(1, QString::fromStdString(shown.subSongTabLabel));
}

void InformationWindow::applyTitle() {
    // Before any successful load the index is negative, so no title is set.
    if (shown.currentInfoIndex < 0) return;
    const QString title = fileText(shown.title);
    // In sheet mode the main window carries the title too; closeEvent puts its own title back.
    if (sheet && mainWindow) mainWindow->setWindowTitle(title);
    setWindowTitle(title);
}

void InformationWindow::followSelection() {
    // A hidden window ignores selection changes; showInformation loads the selected row when it
    // opens.
    if (!isVisible()) return;
    const std::optional<int> row = selectedRow ? selectedRow() : std::nullopt;
    const auto& rows = player.shownRecords();
    if (!row || *row < 0 || size_t(*row) >= rows.size()) return;
    // The same row with the same file is skipped. A different file at that row, as after the list
    // changes, is loaded.
    if (*row == followedRow && rows[size_t(*row)].fullPath() == followedPath) return;
    loadAt(*row);
}

void InformationWindow::lengthsFound(const std::string& path) {
    // Only lengths found for the file on show, and taken by takeFoundTfmxLengths, refresh the
    // tables; the texts stay.
    if (shown.path != path || !takeFoundTfmxLengths(player, shown)) return;
    fillTables();
}

void InformationWindow::clearInformationLists() {
    shown.samples_record.clear();
    shown.instruments_record.clear();
    shown.infoSubSongRecord.clear();
    // The tables are emptied at once, even when the window is hidden.
    setRows(tablesamples, {});
    setRows(tableinstruments, {});
    setRows(infoSubSongTable, {});
    if (!isVisible()) return;
    // Read again once the track has started, so the lists match the module loaded.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The reload runs only if the window is still open and still on the same record; when
            // the user moved on meanwhile, nothing is read.
            if (isVisible() && position >= 0 && position == shown.currentInfoIndex) loadAt(position);
        },
        Qt::QueuedConnection);
}

} // namespace tarnolux
