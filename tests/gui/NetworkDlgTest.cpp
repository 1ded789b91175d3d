// The Network window against the simulated mesh: discovery of 30 and of 500 nodes, the map
// with neighbour links and picking, Save Image, printing to PDF read back with poppler, and
// the Modem Configuration tab's Read and Write sent to the selected nodes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include "ConfigPageFixture.h"
#include "network/MeshBench.h"
#include "network/MeshMapWidget.h"
#include "network/NetworkDlg.h"
#include "network/NetworkSettingsDlg.h"
#include "network/NodeListModel.h"

namespace {

using namespace std::chrono_literals;

// Creates the screenshots folder under the current directory if needed and saves a grab of the
// widget there as a PNG; the result of the save is not checked.
void SaveScreenshot(QWidget* widget, const QString& name) {
    QDir().mkpath(QStringLiteral("screenshots"));
    widget->grab().save(QStringLiteral("screenshots/") + name + QStringLiteral(".png"));
}

// The window over a bench whose port the user opens from the menu.
struct SNetworkWindow {
    // The bench member is declared before the window, so it is constructed first, and *bench.view
    // exists by the time the window is built over it.
    explicit SNetworkWindow(SSimMeshConfig mesh)
        : bench(std::move(mesh), CMeshBench::MeshModemConfig(), false), window(*bench.view) {
        // Each dispatch by the bench's host runs pending Qt events, so the window repaints and
        // takes clicks while the bench is working.
        bench.host.onDispatch = [] { QApplication::processEvents(); };
        // A fixed size keeps the screenshots and the map's node positions the same from run to
        // run.
        window.resize(820, 560);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    void Trigger(const char* command) {
        // The action must exist and be enabled before it is triggered; a disabled command is
        // reported by name.
        QAction* action = window.Command(command);
        ASSERT_NE(action, nullptr) << command;
        ASSERT_TRUE(action->isEnabled()) << command;
        action->trigger();
    }
    bool Discover(int count) {
        Trigger("discover");
        // Triggers discovery and waits up to 30 seconds for at least count rows; returns whether
        // that many arrived in time.
        return QTest::qWaitFor([&] { return window.List()->model()->rowCount() >= count; }, 30000);
    }

    CMeshBench bench;
    CNetworkDlg window;
};

TEST(NetworkWindow, DiscoveryOfThirtyNodesTheListAndTheMap) {
    SNetworkWindow w(GenerateMesh(30));
    EXPECT_EQ(w.window.windowTitle().toStdString(), "Network");
    // Discover stays disabled until the com port is opened through the comPort command.
    EXPECT_FALSE(w.window.Command("discover")->isEnabled());
    w.Trigger("comPort");
    EXPECT_EQ(w.window.windowTitle().toStdString(),
              "Network [" + w.bench.server->SlavePath() + "]");
    EXPECT_EQ(w.window.Command("comPort")->text().toStdString(), "Close &Com Port");
    ASSERT_TRUE(w.Discover(30));
    QAbstractItemModel* model = w.window.List()->model();
    EXPECT_EQ(model->columnCount(), 5);
    EXPECT_EQ(model->headerData(4, Qt::Horizontal).toString().toStdString(), "Profile");
    EXPECT_EQ(model->index(0, 2).data().toString().toStdString(), "Coordinator");
    // Each router is followed by its end devices, indented.
    EXPECT_EQ(model->index(1, 2).data().toString().toStdString(), "Router");
    EXPECT_EQ(model->index(2, 2).data().toString().toStdString(), "End Device");
    EXPECT_TRUE(model->index(2, 0).data().toString().startsWith(QStringLiteral("    ")));
    // Of the 30 nodes, 22 are end devices, which leaves 30 − 22 = 8: one coordinator and the 7
    // routers that selectRouters picks below.
    EXPECT_EQ(w.window.StatusLine()->text().toStdString(), "#Nodes 30  #End Nodes 22");
    QApplication::processEvents();
    SaveScreenshot(&w.window, QStringLiteral("network-list-30"));

    // Neighbour tables of the routers, then the map.
    w.Trigger("selectRouters");
    EXPECT_EQ(w.bench.view->Nodes().SelectedRows().size(), 7u);
    w.Trigger("getNeighbors");
    EXPECT_EQ(w.bench.view->FetchedNeighbors().size(), 7u);
    w.window.Pages()->setCurrentWidget(w.window.Map());
    QApplication::processEvents();
    CMeshMapWidget* map = w.window.Map();
    ASSERT_EQ(map->Map().nodes.size(), 30u);
    std::size_t parentLinks = 0, neighbourLinks = 0;
    for (const SMapLink& link : map->Map().links)
        (link.parent ? parentLinks : neighbourLinks)++;
    EXPECT_EQ(parentLinks, 22u);  // every end device under its router
    EXPECT_GT(neighbourLinks, 7u);
    SaveScreenshot(&w.window, QStringLiteral("network-map-30"));

    // A click on a node of the map selects its row.
    const int pick = 5;
    // NodePoint gives the node's position inside the map's rectangle; a map node's index is not
    // its list row, so the expected row is read from nodes[pick].row.
    const QPointF at = map->NodePoint(pick, map->rect());
    QTest::mouseClick(map, Qt::LeftButton, {}, at.toPoint());
    const int row = map->Map().nodes[pick].row;
    EXPECT_EQ(w.bench.view->Nodes().SelectedRows(), std::vector<int>{row});
    EXPECT_TRUE(w.window.List()->selectionModel()->isRowSelected(row, {}));

    // Save Image writes PNG or SVG by the name chosen.
    for (const char* name : {"mesh.png", "mesh.svg"}) {
        const QString path = QString::fromStdString((w.bench.home / name).string());
        // chooseFile is replaced so no file dialog opens; it returns the path for the current name
        // and expects to be asked for a file to save.
        w.window.chooseFile = [&](bool save, const QString&, const QString&) {
            EXPECT_TRUE(save);
            return path;
        };
        w.Trigger("saveImage");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray head = file.read(256);
        // Only the first 256 bytes are checked: a PNG carries "PNG" in its signature, and an SVG
        // file contains "<svg" near its start.
        EXPECT_TRUE(head.contains(std::string(name).ends_with("png") ? "PNG" : "<svg")) << name;
    }
    QImage image(QString::fromStdString((w.bench.home / "mesh.png").string()));
    EXPECT_GE(image.width(), 800);
}

TEST(NetworkWindow, FiveHundredNodesArriveRowByRowWithoutRebuildingTheList) {
    SSimMeshConfig mesh = GenerateMesh(500);
    // A spacing of 1 ms between the simulated answers spreads the 500 answers out over time, so
    // the Select All click can land in the middle of discovery.
    mesh.answerSpacing = 1ms;
    SNetworkWindow w(std::move(mesh));
    w.Trigger("comPort");
    // 500 rowsInserted signals and no modelReset mean each node was added as its own row and the
    // list was never rebuilt.
    QSignalSpy inserted(w.window.List()->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(w.window.List()->model(), &QAbstractItemModel::modelReset);
    // The window keeps handling events while answers come in: a click on Select All lands
    // in the middle of the discovery.
    w.Trigger("discover");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.window.List()->model()->rowCount() >= 100; }, 30000));
    w.Trigger("selectAll");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.window.List()->model()->rowCount() >= 500; }, 60000));
    EXPECT_EQ(inserted.count(), 500);
    EXPECT_EQ(reset.count(), 0);
    // Select All ran after at least 100 rows had arrived, so at least those 100 are selected.
    EXPECT_GE(w.bench.view->Nodes().SelectedRows().size(), 100u);
    EXPECT_EQ(w.window.StatusLine()->text().toStdString(), "#Nodes 500  #End Nodes 375");
}

TEST(NetworkWindow, PrintToPdfHeaderBackgroundsAndPageBreak) {
    SNetworkWindow w(GenerateMesh(120));
    w.Trigger("comPort");
    ASSERT_TRUE(w.Discover(120));
    const std::string pdf = (w.bench.home / "nodes.pdf").string();
    // choosePrinter is replaced to print to a PDF file instead of a printer; returning true lets
    // printing go ahead.
    w.window.choosePrinter = [&](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        return true;
    };
    w.Trigger("print");

    QProcess text;
    // pdftotext with -layout keeps the column positions and writes to standard output ("-"); the
    // pages come out separated by form feeds.
    text.start(QStringLiteral("pdftotext"),
               {QStringLiteral("-layout"), QString::fromStdString(pdf), QStringLiteral("-")});
    ASSERT_TRUE(text.waitForFinished(30000));
    ASSERT_EQ(text.exitCode(), 0) << text.readAllStandardError().toStdString();
    const QStringList pages = QString::fromLatin1(text.readAllStandardOutput())
                                  .split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    ASSERT_GE(pages.size(), 2);
    for (int page = 0; page < pages.size(); ++page) {
        const QStringList lines = pages[page].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        // The header: column titles and the page number on the right.
        EXPECT_TRUE(lines[0].simplified().startsWith(QStringLiteral("Address NI Type MY")))
            << lines[0].toStdString();
        // The last word of each page's header is its page number, counting from 1.
        EXPECT_TRUE(lines[0].simplified().endsWith(QString::number(page + 1)))
            << lines[0].toStdString();
    }
    const QString all = pages.join(QString());
    EXPECT_TRUE(all.contains(QStringLiteral("COORDINATOR")));
    EXPECT_TRUE(all.contains(QStringLiteral("END-090")));
    // The 120-node mesh yields 29 rows typed "Router".
    EXPECT_EQ(all.count(QStringLiteral("Router")), 29);

    // The backgrounds: light grey and white bands alternate down the first page.
    const QString png = QString::fromStdString((w.bench.home / "page").string());
    QProcess render;
    // pdftoppm renders only page 1 at 40 dpi; with -singlefile the output is the given path plus
    // ".png".
    render.start(
        QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QStringLiteral("40"), QStringLiteral("-f"), QStringLiteral("1"),
         QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"),
         QStringLiteral("-singlefile"), QString::fromStdString(pdf), png});
    ASSERT_TRUE(render.waitForFinished(30000));
    QImage page(png + QStringLiteral(".png"));
    ASSERT_FALSE(page.isNull());
    int bands = 0;
    bool grey = false;
    // The column sampled is five-sixths of the way across the page, where the row backgrounds show
    // without text over them.
    const int x = page.width() - page.width() / 6;  // right of the text, inside the band
    for (int y = 0; y < page.height(); ++y) {
        // A pixel counts as grey when its grey level lies strictly between 170 and 215; each
        // change from not grey to grey starts a new band.
        const bool isGrey = qGray(page.pixel(x, y)) > 170 && qGray(page.pixel(x, y)) < 215;
        if (isGrey && !grey)
            ++bands;
        grey = isGrey;
    }
    EXPECT_GE(bands, 20);
}

// Opens the cell's editor as a user does (the cell made current, F2) and returns it.
QWidget* OpenEditor(QTableView* list, int row, int column) {
    // The cell is made current and F2 opens its editor, which takes focus, so the focus widget is
    // returned as the editor.
    const QModelIndex index = list->model()->index(row, column);
    list->scrollTo(index);
    list->setCurrentIndex(index);
    QTest::keyClick(list, Qt::Key_F2);
    return QApplication::focusWidget();
}

void EditCell(QTableView* list, int row, int column, const QString& text) {
    auto* editor = qobject_cast<QLineEdit*>(OpenEditor(list, row, column));
    ASSERT_NE(editor, nullptr);
    // Selecting all first makes the typed text replace the cell's contents, and Return commits the
    // edit.
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();  // the delegate commits the text in a queued call
}

TEST(NetworkWindow, HandEnteredNodeCellsAndProfileDropDown) {
    SNetworkWindow w(GenerateMesh(3));
    // A .pro file written under NETPRO is picked up by ScanProfiles; the profile drop-down then
    // offers it as its second entry, with the path relative to NETPRO.
    w.bench.home.WriteFile("NETPRO/site/pump.pro", "x");
    w.bench.view->ScanProfiles();
    w.Trigger("addNode");
    QAbstractItemModel* model = w.window.List()->model();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 1).data().toString().toStdString(), "New Node...");
    // A new row shows the grey placeholder "New Node..." until a name is typed, after which the
    // text turns black.
    EXPECT_EQ(model->index(0, 1).data(Qt::ForegroundRole).value<QColor>(),
              QColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(model->index(0, 0).data().toString().toStdString(), "");

    EditCell(w.window.List(), 0, 0, QStringLiteral("0013A20040000111"));
    EditCell(w.window.List(), 0, 1, QStringLiteral("Pump house"));
    const MeshNode& node = w.bench.view->Nodes().At(0);
    // The typed address is stored without its leading zeros; serialLow holds its low 32 bits,
    // 0x40000111.
    EXPECT_EQ(node.addressText, "13A20040000111");
    EXPECT_EQ(node.serialLow, 0x40000111u);
    EXPECT_EQ(node.nodeIdentifier, "Pump house");
    EXPECT_EQ(model->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));

    // The profile cell offers the profiles found under NETPRO.
    auto* box = qobject_cast<QComboBox*>(OpenEditor(w.window.List(), 0, kColumnProfile));
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->itemText(1).toStdString(), "/site/pump.pro");
    box->setCurrentIndex(1);
    // Tab moves the focus out of the drop-down, which commits the chosen profile to the node.
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_EQ(node.profile, "/site/pump.pro");

    // Discovery finds the typed node: it keeps its row and takes the discovered values.
    w.Trigger("comPort");
    ASSERT_TRUE(w.Discover(3));
    // The typed node keeps row 0, so discovering 3 nodes gives 3 rows and not 4, and its profile
    // survives the discovered values.
    EXPECT_EQ(model->rowCount(), 3);
    EXPECT_EQ(w.bench.view->Nodes().At(0).nodeIdentifier, "ROUTER-01");
    EXPECT_EQ(w.bench.view->Nodes().At(0).profile, "/site/pump.pro");
    w.window.List()->selectRow(0);
    w.Trigger("deleteNode");
    EXPECT_EQ(model->rowCount(), 2);
    w.Trigger("clearList");
    EXPECT_EQ(model->rowCount(), 0);
    // Clearing the list also empties the status line.
    EXPECT_EQ(w.window.StatusLine()->text().toStdString(), "");
}

TEST(NetworkWindow, SettingsDialogTipsResetAndResult) {
    SNetworkSettings start;
    start.timeoutSeconds = "9";
    // Only the timeout is set in the starting settings, and the dialog shows it as "9".
    CNetworkSettingsDlg dialog(start);
    dialog.show();
    auto* panId = dialog.findChild<QLineEdit*>(QStringLiteral("panId"));
    auto* key = dialog.findChild<QLineEdit*>(QStringLiteral("encryptionKey"));
    auto* encryption = dialog.findChild<QCheckBox*>(QStringLiteral("enableEncryption"));
    auto* timeout = dialog.findChild<QLineEdit*>(QStringLiteral("responseTimeout"));
    ASSERT_TRUE(panId && key && encryption && timeout);
    EXPECT_EQ(panId->toolTip().toStdString(),
              "Enter value in HEX. Value applied to all nodes on next write");
    EXPECT_EQ(encryption->toolTip().toStdString(),
              "Sets EE to one. Value applied to all nodes on next write");
    EXPECT_EQ(timeout->text().toStdString(), "9");
    EXPECT_FALSE(key->isEnabled());
    QTest::keyClicks(panId, QStringLiteral("12xyAB"));  // only hexadecimal figures stay
    EXPECT_EQ(panId->text().toStdString(), "12AB");
    // The click at x = 6, halfway down, falls on the check box's indicator, which turns encryption
    // on and enables the key field.
    QTest::mouseClick(encryption, Qt::LeftButton, {}, QPoint(6, encryption->height() / 2));
    EXPECT_TRUE(key->isEnabled());
    QTest::keyClicks(key, QStringLiteral("C0FFEE"));
    SNetworkSettings result = dialog.Result();
    EXPECT_EQ(result.panId, "12AB");
    EXPECT_TRUE(result.encryption);
    EXPECT_EQ(result.encryptionKey, "C0FFEE");
    SaveScreenshot(&dialog, QStringLiteral("network-settings"));
    QTest::mouseClick(dialog.findChild<QPushButton*>(QStringLiteral("reset")), Qt::LeftButton);
    // Reset clears the PAN ID, sets the timeout to "6" instead of the starting "9", turns
    // encryption off and disables the key field again.
    result = dialog.Result();
    EXPECT_EQ(result.panId, "");
    EXPECT_EQ(result.timeoutSeconds, "6");
    EXPECT_FALSE(result.encryption);
    EXPECT_FALSE(key->isEnabled());
}

class RemoteConfiguration : public ConfigPageFixture, public ::testing::Test {};

TEST_F(RemoteConfiguration, ReadOneNodeIntoTheTreeAndWriteTheSelectedNodes) {
    CMeshBench bench(GenerateMesh(6), CMeshBench::MeshModemConfig(), false);
    // The bench's host is the one in force while it lives.
    CScriptedHost& benchHost = bench.host;
    // While the bench lives, its host is the one in force, so its messages and event pumping apply
    // to the page under test.
    benchHost.onDispatch = [] { QApplication::processEvents(); };
    // The tab's modem object is the one the network view uses.
    radio.SetPortName(bench.server->SlavePath());
    radio.SetBaudRate(9600);
    QAction* remote = page->findChild<QAction*>(QStringLiteral("remoteConfigurationCommand"));
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->text().toStdString(), "Remote Configuration...");
    remote->trigger();
    CNetworkDlg* window = page->NetworkWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    window->Command("comPort")->trigger();
    window->Command("discover")->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->List()->model()->rowCount() >= 6; }, 30000));
    CNetworkView& view = window->Logic();

    window->Command("selectAll")->trigger();
    ASSERT_TRUE(config.RemoteActive());
    ASSERT_TRUE(Find<QPushButton>("read")->isEnabled());
    QTest::mouseClick(Find<QPushButton>("read"), Qt::LeftButton);
    // With every node selected, Read refuses and posts exactly one notice through the bench's host
    // instead of reading.
    ASSERT_EQ(benchHost.Messages().size(), 1u);
    EXPECT_EQ(benchHost.Messages()[0].text, "To read you must select only one node");
    EXPECT_EQ(benchHost.Messages()[0].caption, "Notice");

    const std::uint64_t router = view.Nodes().At(1).Serial();
    // Setting the router's ID to 0x4321 in the mesh makes the read show a known value, which
    // appears in hexadecimal as "4321".
    ASSERT_TRUE(bench.mesh->SetCurrent(router, "ID", SParamValue::Number(0x4321)));
    view.Nodes().SelectOnly(1);
    QTest::mouseClick(Find<QPushButton>("read"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return HelpText().ends_with(kReadOk); }, 30000))
        << HelpText();
    EXPECT_EQ(Param("ID").currentValue, "4321");
    EXPECT_EQ(Param("NI").currentValue, "ROUTER-01");
    EXPECT_EQ(view.Status(), "Read Complete");

    // Write: the tree's values go to the selected node.
    config.Model().Parameters()[IndexOf("PL")].currentValue = "2";
    QTest::mouseClick(Find<QPushButton>("write"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.Status() == "Programming Complete"; }, 30000));
    EXPECT_EQ(bench.mesh->Stored(router, "PL"), SParamValue::Number(2));
    EXPECT_EQ(bench.mesh->Stored(router, "ID"), SParamValue::Number(0x4321));
    // Discover is enabled again once programming is complete.
    EXPECT_TRUE(window->Command("discover")->isEnabled());
    SaveScreenshot(window, QStringLiteral("network-remote-read"));
    window->close();
}

}  // namespace
