// The downloads screen over the recording web engine, with the real
// download manager and the loopback web server: its tabs and what it
// remembers, the badge, where downloads go, and the hooks it fills.

#include "DownloadScreenTestCase.h"

#include "App/FolderBrowser/VKFolderController.h"
#include "App/FolderBrowser/VKFolderPickerController.h"
#include "Cloud/VKCloudFileResource.h"
#include "Cloud/VKCloudFileStore.h"
#include "Cloud/VKCloudManagedObject.h"
#include "Shell/Interface/VKTabBarButton.h"
#include "Shell/VKNavigationController.h"
#include "FileModel/VKFileResource.h"
#include "Kit/URLRequestAdditions.h"
#include "FileModel/VKDownloadHooks.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/NotificationCenter.h"
#include "Platform/Core/Path.h"
#include "Platform/Core/UserDefaults.h"
#include "Platform/UI/ActionSheet.h"
#include "Platform/UI/AlertView.h"
#include "Platform/UI/BarButtonItem.h"
#include "Platform/UI/NavigationItem.h"
#include "Platform/UI/Toolbar.h"
#include "Platform/UI/Window.h"
#include "Platform/Web/RecordingWebEngine.h"
#include "Support/Cloud/TestCloudService.h"
#include "Support/FakeFolderBrowserServices.h"
#include "Viewers/Document/VKDocumentLinkHooks.h"
#include "Downloads/VKDownloadManagerHooks.h"
#include "WebBrowser/VKDownloadViewController.h"
#include "WebBrowser/VKRegisterWebBrowser.h"
#include "WebBrowser/VKWebBrowserView.h"

#include <fmt/format.h>

namespace {

class VKDownloadViewControllerTest : public test::DownloadScreenTestCase {
protected:
    void SetUp() override
    {
        DownloadScreenTestCase::SetUp();
        folderList = VKFolderController::create(VKFileResource::resourceWithPath(documents()));
        root = VKNavigationController::create(folderList);
        window().setRootViewController(root);
        advance(1);
    }
    void TearDown() override
    {
        window().setRootViewController(nullptr);
        screen.reset();
        folderList.reset();
        root.reset();
        DownloadScreenTestCase::TearDown();
    }

    // The folder list's Downloads button.
    void open()
    {
        driver.tap(*folderList->findBarButtonItemWithAction(VKFolderToolbar::ShowDownloadsAction)->customView());
        advance(1);
        screen = std::dynamic_pointer_cast<VKDownloadViewController>(modal(*root));
        ASSERT_TRUE(screen);
    }
    void close()
    {
        screen->dismissModalViewControllerDelayed();
        advance(1);
        EXPECT_FALSE(root->modalViewController());
    }
    web::RecordingWebPage& page() { return web::RecordingWebPage::of(*screen->webBrowserController()->webView()); }
    std::vector<std::string> loadedAddresses()
    {
        std::vector<std::string> addresses;
        for (const auto& load : page().loads())
            addresses.push_back(load.request.url().absoluteString());
        return addresses;
    }
    std::vector<std::string> sheetButtons()
    {
        std::vector<std::string> titles;
        auto sheet = driver.actionSheet();
        for (int i = 0; i < sheet->numberOfButtons(); ++i)
            titles.push_back(sheet->buttonTitle(i));
        return titles;
    }
    std::shared_ptr<VKFileResource> folder(const std::string& relative)
    {
        core::fs::createDirectory(pathInHome(relative), true);
        return VKFileResource::resourceWithPath(pathInHome(relative));
    }

    static std::shared_ptr<ui::ViewController> modal(ui::ViewController& presenter)
    {
        auto* shown = presenter.modalViewController();
        return shown ? shown->sharedAs<ui::ViewController>() : nullptr;
    }

    std::shared_ptr<VKFolderController> folderList;
    std::shared_ptr<VKNavigationController> root;
    std::shared_ptr<VKDownloadViewController> screen;
};

TEST_F(VKDownloadViewControllerTest, TheBrowserTabFirstThenTheTabLastShown)
{
    open();
    EXPECT_EQ(screen->currentFolder()->path(), documents());
    ASSERT_TRUE(screen->isShowingWebBrowser());
    EXPECT_TRUE(screen->isNavigationBarHidden());
    EXPECT_FALSE(screen->isToolbarHidden());
    EXPECT_EQ(screen->toolbar().barStyle(), ui::NavigationBar::Style::Black);
    EXPECT_TRUE(screen->browserButton()->isSelected());
    EXPECT_FALSE(screen->downloadHistoryButton()->isSelected());
    EXPECT_TRUE(screen->bookmarksBarItem()->isEnabled());
    EXPECT_FALSE(screen->backBarItem()->isEnabled());
    EXPECT_EQ(loadedAddresses(), (std::vector<std::string> { "http://search.test/m" }));

    // The toolbar, built once: back, space, 20, forward, space, bookmarks
    // (44), space, the two tabs.
    const auto& items = screen->topViewController()->toolbarItems();
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items[2]->width(), 20);
    EXPECT_EQ(items[5]->width(), 44);
    EXPECT_EQ(items[7]->customView().get(), screen->browserButton());
    EXPECT_EQ(items[9]->customView().get(), screen->downloadHistoryButton());

    // Tabs answer on touch-down.
    screen->downloadHistoryButton()->sendActions(ui::Control::TouchDown);
    advance(1);
    ASSERT_TRUE(screen->isShowingDownloadHistory());
    EXPECT_FALSE(screen->isNavigationBarHidden());
    EXPECT_TRUE(screen->downloadHistoryButton()->isSelected());
    EXPECT_FALSE(screen->browserButton()->isSelected());
    EXPECT_FALSE(screen->backBarItem()->isEnabled());
    EXPECT_FALSE(screen->forwardBarItem()->isEnabled());
    EXPECT_FALSE(screen->bookmarksBarItem()->isEnabled());
    auto closeItem = screen->downloadHistoryController()->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(closeItem);
    EXPECT_EQ(closeItem->title(), "Close");
    EXPECT_EQ(closeItem->style(), ui::BarButtonItem::Style::Done);
    EXPECT_EQ(screen->topViewController()->toolbarItems().size(), 10u);

    driver.tapBarItem(VKDownloadViewController::CloseAction);
    auto browser = VKDownloadViewController::sharedWebBrowserController();
    EXPECT_FALSE(browser->uiDelegate());
    EXPECT_FALSE(browser->downloadDelegate());
    advance(1);
    EXPECT_FALSE(root->modalViewController());
    EXPECT_EQ(core::UserDefaults::standard()->integerForKey(VKDownloadViewController::CurrentDownloadViewKey), 2);

    open();
    EXPECT_TRUE(screen->isShowingDownloadHistory());
    screen->browserButton()->sendActions(ui::Control::TouchDown);
    advance(1);
    EXPECT_TRUE(screen->isShowingWebBrowser());
    EXPECT_EQ(screen->webBrowserController(), browser) << "one browser for every screen";
    close();
    EXPECT_EQ(core::UserDefaults::standard()->integerForKey(VKDownloadViewController::CurrentDownloadViewKey), 0);
}

TEST_F(VKDownloadViewControllerTest, TheLastPageIsKeptAsAPlainGet)
{
    open();
    core::URLRequest post(core::URL::parse("http://site.test/login?next=/home").value());
    post.setMethod("POST");
    post.setHeader("Authorization", "Basic c2VjcmV0LXBhc3N3b3Jk");
    post.setHeader("Cookie", "session=secret-cookie");
    post.setHeader("Proxy-Authorization", "Basic cHJveHktc2VjcmV0");
    post.setHeader("Accept-Language", "en");
    post.setBody(core::Data(std::string("user=me&password=secret-password")));
    screen->webBrowserController()->loadRequest(post);
    runLoop();
    page().finishLoad("Home");
    runLoop();

    core::UserDefaults::standard()->synchronize();
    std::string settings = readFile(core::UserDefaults::standard()->path());
    for (const char* secret : { "secret-password", "c2VjcmV0", "secret-cookie", "cHJveHkt" })
        EXPECT_EQ(settings.find(secret), std::string::npos) << secret;
    auto stored = VKDownloadViewController::lastWebRequest();
    EXPECT_EQ(stored.url().absoluteString(), "http://site.test/login?next=/home");
    EXPECT_EQ(stored.method(), "GET");
    EXPECT_TRUE(stored.body().empty());
    EXPECT_FALSE(stored.header("Authorization"));
    EXPECT_FALSE(stored.header("Cookie"));
    EXPECT_EQ(stored.header("Accept-Language"), "en");
    close();

    // A new browser (after a memory warning) opens on the stored page, by GET.
    auto before = VKDownloadViewController::sharedWebBrowserController();
    application().receiveMemoryWarning();
    EXPECT_NE(VKDownloadViewController::sharedWebBrowserController(), before) << "the warning let the browser go";
    before.reset();
    open();
    EXPECT_EQ(loadedAddresses(), (std::vector<std::string> { "http://site.test/login?next=/home" }));
    ASSERT_FALSE(page().loads().empty());
    EXPECT_EQ(page().loads().back().request.method(), "GET");
    close();
}

TEST_F(VKDownloadViewControllerTest, UnreadableSettingsFallBackToTheStartPage)
{
    auto defaults = core::UserDefaults::standard();
    for (auto bad : { core::Value(core::Data(std::string("\x00garbage", 8))), core::Value("http://site.test/") }) {
        defaults->set(VKDownloadViewController::LastRequestKey, bad);
        defaults->set(VKDownloadViewController::CurrentDownloadViewKey, core::Value(int64_t(7)));
        VKDownloadViewController::releaseSharedWebBrowserController();
        open();
        EXPECT_TRUE(screen->isShowingWebBrowser());
        EXPECT_EQ(loadedAddresses().back(), "http://search.test/m");
        EXPECT_TRUE(defaults->object(VKDownloadViewController::LastRequestKey).isNull());
        close();
    }
}

TEST_F(VKDownloadViewControllerTest, TheBadgeCountsUnfinishedWebDownloads)
{
    open();
    EXPECT_FALSE(screen->downloadHistoryButton()->badgeValue());
    server->setResource("a", "length=1000&stall_after=10&token=a");
    server->setResource("b", "length=1000&stall_after=10&token=b");
    auto a = start("/resource/a");
    auto b = start("/resource/b");
    EXPECT_EQ(screen->downloadHistoryButton()->badgeValue(), "2");
    server->release("a");
    ASSERT_TRUE(waitForState(*a, VKNetworkStateDone));
    EXPECT_EQ(screen->downloadHistoryButton()->badgeValue(), "1");
    server->release("b");
    ASSERT_TRUE(waitForState(*b, VKNetworkStateDone));
    EXPECT_FALSE(screen->downloadHistoryButton()->badgeValue());
    close();
}

TEST_F(VKDownloadViewControllerTest, EachDownloadAsksWhereToGo)
{
    // The items the manager starts, as it announces them (a fast download
    // may be done before the test looks at the manager's list).
    std::vector<std::shared_ptr<VKDownloadFileResource>> started;
    auto observation = core::NotificationCenter::defaultCenter().observe(VKDownloadManagerDownloadDidStartNotification,
        nullptr, [&](const core::Notification& n) { started.push_back(std::dynamic_pointer_cast<VKDownloadFileResource>(n.object())); });
    open();
    auto& browser = *screen->webBrowserController();
    server->setResource("report", "length=2000&stall_after=100&token=report&disposition=report.pdf");
    screen->webBrowserControllerHandleDownloadForRequest(browser, request("/resource/report"));
    auto sheet = driver.actionSheet();
    EXPECT_EQ(sheet->title(), "Download Destination?");
    EXPECT_EQ(sheetButtons(), (std::vector<std::string> { "Use \"Documents\"", "Choose a Folder", "Cancel" }));
    driver.pressSheetButton("Use \"Documents\"");
    ASSERT_EQ(started.size(), 1u);
    auto item = started[0];
    EXPECT_EQ(item->targetFolder(), documents());
    // The folder list below shows it at once, and still once the server's
    // answer named it.
    EXPECT_TRUE(folderList->indexPathOfResource(*item));
    ASSERT_TRUE(waitFor([&] { return item->name() == "report.pdf"; }));
    EXPECT_TRUE(folderList->indexPathOfResource(*item));
    server->release("report");
    ASSERT_TRUE(waitForState(*item, VKNetworkStateDone));

    // Another folder through the picker; it stays the screen's folder.
    auto inbox = folder("Documents/Inbox");
    screen->webBrowserControllerHandleDownloadForRequest(browser, request("/bytes/10"));
    driver.pressSheetButton("Choose a Folder");
    advance(1);
    auto picker = std::dynamic_pointer_cast<VKFolderPickerController>(modal(*screen));
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->modalPresentationStyle(), ui::ViewController::PresentationStyle::FormSheet);
    screen->folderPickerController(*picker, inbox);
    advance(1);
    EXPECT_FALSE(screen->modalViewController());
    EXPECT_EQ(screen->currentFolder()->path(), inbox->path());
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[1]->targetFolder(), inbox->path());
    screen->webBrowserControllerHandleDownloadForRequest(browser, request("/bytes/11"));
    EXPECT_EQ(sheetButtons()[0], "Use \"Inbox\"");
    driver.pressSheetButton("Choose a Folder");
    advance(1);
    picker = std::dynamic_pointer_cast<VKFolderPickerController>(modal(*screen));
    ASSERT_TRUE(picker);
    screen->didCancelFolderPickerController(*picker);
    advance(1);
    EXPECT_EQ(started.size(), 2u) << "Cancel starts nothing";

    // An image: a bad address is refused, a good one is named as suggested.
    screen->webBrowserControllerHandleDownloadForImageSource(browser, "http://[bad", std::string("Sunset"));
    auto alert = driver.alert();
    EXPECT_EQ(alert->title(), "Warning");
    EXPECT_EQ(alert->message(), "The image URL appears to be invalid.");
    driver.pressAlertButton("OK");
    screen->webBrowserControllerHandleDownloadForImageSource(browser, server->url("/bytes/300?type=image/jpeg"),
        std::string("Sunset.jpg"));
    driver.pressSheetButton("Use \"Inbox\"");
    ASSERT_TRUE(waitFor([&] { return core::fs::exists(inbox->path() + "/Sunset.jpg"); }));

    // No item: the download failed to start.
    screen->startDownloadWithRequest(core::URLRequest(), inbox.get());
    EXPECT_EQ(driver.alert()->message(), "Your download failed to start.\nPlease try again later.");
    driver.pressAlertButton("OK");
    close();
}

TEST_F(VKDownloadViewControllerTest, AnActiveDownloadSwipedAwayInItsFolderStopsAndLeavesNothing)
{
    VKDownloadManagerHooks::install(); // as the application wires them
    std::vector<std::shared_ptr<VKDownloadFileResource>> started;
    auto observation = core::NotificationCenter::defaultCenter().observe(VKDownloadManagerDownloadDidStartNotification,
        nullptr, [&](const core::Notification& n) { started.push_back(std::dynamic_pointer_cast<VKDownloadFileResource>(n.object())); });
    open();
    server->setResource("big", "length=300000&stall_after=20000&token=big&disposition=big.bin");
    screen->webBrowserControllerHandleDownloadForRequest(*screen->webBrowserController(), request("/resource/big"));
    driver.pressSheetButton("Use \"Documents\"");
    ASSERT_EQ(started.size(), 1u);
    auto item = started[0];
    const std::string partial = item->downloadPath();
    ASSERT_TRUE(core::RunLoop::main().runUntil([&] { return item->size() >= 20000; }, 10));
    close();

    // The download is the folder's one row.
    auto& table = folderList->tableView();
    ASSERT_EQ(table.numberOfRows(0), 1);
    const ui::IndexPath row { 0, 0 };
    driver.swipeRow(table, row);
    runLoop();
    auto* cell = table.cellForRow(row);
    ASSERT_TRUE(cell && cell->showingDeleteConfirmation());
    EXPECT_EQ(cell->deleteConfirmationButton()->currentTitle(), "Cancel");
    driver.tap(*cell->deleteConfirmationButton());
    advance(1);
    EXPECT_EQ(table.numberOfRows(0), 0);
    EXPECT_TRUE(VKDownloadManager::sharedManager()->webDownloads().empty());

    // What arrived is not written on into the removed file.
    server->release("big");
    advance(1);
    ASSERT_FALSE(core::RunLoop::main().runUntil([&] { return core::fs::exists(partial); }, 1));
    EXPECT_FALSE(core::fs::exists(item->downloadInfoPath()));
    EXPECT_FALSE(core::fs::exists(documents() + "/big.bin"));
    EXPECT_EQ(item->downloadState(), VKNetworkStatePaused) << "stopped, not finished";
}

TEST_F(VKDownloadViewControllerTest, ACloudFolderAsksForALocalFolderAtOnce)
{
    // Downloads land on this device only: with a cloud folder current, the
    // picker of local folders comes without the destination sheet.
    auto service = test::TestCloudService::install("Test");
    service->setLinked(true);
    for (auto [path, isFolder] : { std::pair { "", true }, { "Docs", true } }) {
        std::string local = *path ? core::path::appendingPathComponent(service->localPath(), path) : service->localPath();
        auto node = VKCloudFileStore::sharedStore()->insertObjectForPath(local);
        ASSERT_TRUE(node) << path;
        node->setIsDirectory(isFolder);
    }
    auto cloudFolder = service->resourceForCloudPath("/Docs");
    ASSERT_TRUE(cloudFolder && cloudFolder->isCloudResource());
    std::vector<std::shared_ptr<VKDownloadFileResource>> started;
    auto observation = core::NotificationCenter::defaultCenter().observe(VKDownloadManagerDownloadDidStartNotification,
        nullptr, [&](const core::Notification& n) { started.push_back(std::dynamic_pointer_cast<VKDownloadFileResource>(n.object())); });
    open();
    screen->setCurrentFolder(cloudFolder);
    screen->webBrowserControllerHandleDownloadForRequest(*screen->webBrowserController(), request("/bytes/12"));
    advance(1);
    EXPECT_ANY_THROW(driver.actionSheet()) << "no destination sheet";
    auto picker = std::dynamic_pointer_cast<VKFolderPickerController>(modal(*screen));
    ASSERT_TRUE(picker);
    auto inbox = folder("Documents/Inbox");
    screen->folderPickerController(*picker, inbox);
    advance(1);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0]->targetFolder(), inbox->path());
    EXPECT_EQ(screen->currentFolder()->path(), inbox->path());
    close();
}

TEST_F(VKDownloadViewControllerTest, AMemoryWarningDropsTheTabNotShown)
{
    open();
    auto list = screen->downloadHistoryController();
    EXPECT_TRUE(screen->isShowingWebBrowser());
    application().receiveMemoryWarning();
    EXPECT_FALSE(screen->hasDownloadHistoryController());
    EXPECT_TRUE(screen->hasWebBrowserController());
    screen->downloadHistoryButton()->sendActions(ui::Control::TouchDown);
    advance(1);
    auto browser = screen->webBrowserController();
    application().receiveMemoryWarning();
    EXPECT_TRUE(screen->isShowingDownloadHistory());
    EXPECT_FALSE(screen->hasWebBrowserController());
    EXPECT_FALSE(browser->uiDelegate());
    close();
}

TEST_F(VKDownloadViewControllerTest, ADocumentsLinkOpensInTheBrowserTab)
{
    core::UserDefaults::standard()->set(VKDownloadViewController::CurrentDownloadViewKey, core::Value(int64_t(2)));
    auto hooks = VKDocumentLinkHooks::current();
    ASSERT_TRUE(hooks);
    hooks->openLinkInBrowser(request("/page?title=Linked"), documents(), *root);
    advance(1);
    screen = std::dynamic_pointer_cast<VKDownloadViewController>(modal(*root));
    ASSERT_TRUE(screen);
    EXPECT_TRUE(hooks->isBrowserScreen(*screen));
    EXPECT_FALSE(hooks->isBrowserScreen(*folderList));
    EXPECT_TRUE(screen->isShowingWebBrowser());
    EXPECT_EQ(loadedAddresses().back(), server->url("/page?title=Linked"));
    close();
}

TEST_F(VKDownloadViewControllerTest, OpenAndRevealShowTheFileInTheFolderBrowserHandedOver)
{
    auto got = folder("Documents/Got");
    makeFile("Documents/Got/file.txt", "x");
    auto file = VKFileResource::resourceWithPath(got->path() + "/file.txt");
    auto gotList = VKFolderController::create(got);
    root->pushViewController(gotList, false);
    advance(1);
    auto browser = std::make_shared<test::FakeFolderBrowserServices>();
    browser->navigation = root.get();

    screen = VKDownloadViewController::initWithCurrentFolder(got, browser);
    root->presentModalViewController(screen, false);
    advance(1);
    screen->downloadHistoryControllerOpenDownloadResource(*screen->downloadHistoryController(), *file);
    advance(1);
    EXPECT_EQ(browser->shown, (std::vector<std::string> { file->path() }));
    EXPECT_FALSE(root->modalViewController());

    screen = VKDownloadViewController::initWithCurrentFolder(got, browser);
    root->presentModalViewController(screen, false);
    advance(1);
    screen->downloadHistoryControllerRevealDownloadResource(*screen->downloadHistoryController(), file);
    runLoop();
    EXPECT_EQ(browser->shown, (std::vector<std::string> { file->path(), got->path() }));
    auto* cell = gotList->tableView().cellForRow({ 0, 0 });
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->isSelected()) << "the file's row flashes in the folder shown";
    advance(3);
    EXPECT_FALSE(root->modalViewController());
}

} // namespace
