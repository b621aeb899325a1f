// plain-views list|table ROWS: Qt's own QListView or QTableView of ROWS rows,
// for comparing what a screen reader makes of them with ciku's page 4 list.
// A window "plain views" with a button "下一步(&N)"; Alt+N shows the view
// with the focus on its first row, as Next on page 3 shows page 4.
#include <QAbstractListModel>
#include <QApplication>
#include <QHeaderView>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The rows of ciku's preview: a word, its meaning, an empty row, again and again.
class TRows : public QAbstractListModel {
public:
    explicit TRows(int rows) : rows_(rows) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : rows_; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        const int entry = index.row() / 3;
        switch (index.row() % 3) {
        case 0:
            return QStringLiteral("word%1").arg(entry);
        case 1:
            return QStringLiteral("n. 释义%1").arg(entry);
        default:
            return QString();
        }
    }

private:
    int rows_;
};

} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    if (argc != 3 || (std::strcmp(argv[1], "list") != 0 && std::strcmp(argv[1], "table") != 0)) {
        std::fprintf(stderr, "Usage: plain-views list|table ROWS\n");
        return 2;
    }
    const bool table = std::strcmp(argv[1], "table") == 0;
    TRows rows(std::atoi(argv[2]));

    QWidget window;
    window.setWindowTitle(QStringLiteral("plain views"));
    auto* pages = new QStackedWidget;
    auto* next = new QPushButton(QStringLiteral("下一步(&N)"));
    pages->addWidget(next);
    QAbstractItemView* view = nullptr;
    if (table) {
        auto* tableView = new QTableView;
        tableView->horizontalHeader()->hide();
        tableView->verticalHeader()->hide();
        tableView->horizontalHeader()->setStretchLastSection(true);
        view = tableView;
    } else {
        auto* listView = new QListView;
        listView->setUniformItemSizes(true);
        view = listView;
    }
    view->setModel(&rows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    pages->addWidget(view);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(pages);
    QObject::connect(next, &QPushButton::clicked, [&] {
        view->setCurrentIndex(rows.index(0));
        pages->setCurrentWidget(view);
        view->setFocus();
    });
    window.resize(400, 300);
    window.show();
    return application.exec();
}
