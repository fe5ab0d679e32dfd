#include "Cloud/VKCloudFileStore.h"

#include "CloudTestCase.h"
#include "Cloud/VKCloudManagedObject.h"
#include "Platform/Core/FileSystem.h"
#include "Platform/Core/Log.h"
#include "Platform/Core/Paths.h"
#include "Platform/Core/RunLoop.h"
#include "Platform/Store/Context.h"
#include "Platform/Store/Coordinator.h"

#include <gtest/gtest.h>

namespace {

class VKCloudFileStoreFileTest : public test::CloudTestCase {
protected:
    // The committed store of version 1, loaded by sqlite3 where the program
    // keeps its store.
    void loadVersion1Fixture()
    {
        auto result = test::runCommand({ "sqlite3", VKCloudFileStore::fileStorePath() },
            readFile(sourcePath("tests/fixtures/cloud/store-v1.sql")));
        ASSERT_EQ(result.status, 0);
        ASSERT_EQ(sqlite("PRAGMA user_version"), "1");
    }
};

TEST_F(VKCloudFileStoreFileTest, TheCommittedVersion1StoreReadsAsItWas)
{
    loadVersion1Fixture();
    auto photo = node("Dropbox/Photos/Été.jpg");
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->size(), 204800);
    EXPECT_EQ(photo->cloudRevision(), 14);
    EXPECT_EQ(photo->modificationDate(), core::Date::fromUnixTime(1300000200));
    EXPECT_EQ(node("Dropbox")->cloudHash(), "a1b2c3");
    EXPECT_TRUE(node("Dropbox/Notes.txt")->isUpload());
    EXPECT_FALSE(store()->isBootstrapRequired());
}

TEST_F(VKCloudFileStoreFileTest, ANewerStoreIsLeftAloneForAScratchStore)
{
    loadVersion1Fixture();
    sqlite("PRAGMA user_version = 2");
    const std::string before = readFile(VKCloudFileStore::fileStorePath());
    core::LogCapture log(true);
    EXPECT_TRUE(store()->isBootstrapRequired());
    EXPECT_TRUE(log.contains("using a scratch store"));
    EXPECT_EQ(store()->managedObjectContext()->coordinator()->path(),
        core::paths::temporaryDirectory() + "VKCloudFileStore_1.0.sqlite");
    makeNode("Scratch", true);
    EXPECT_TRUE(store()->saveContext());
    EXPECT_FALSE(node("Dropbox"));
    EXPECT_EQ(readFile(VKCloudFileStore::fileStorePath()), before);
    EXPECT_EQ(sqlite("SELECT count(*) FROM VKCloudManagedObject"), "7");
}

// Rows a damaged file may hold: orphans go at open (logged), and a parent
// loop cut off from the root has no path and ends every walk.
TEST_F(VKCloudFileStoreFileTest, OrphansGoAndLoopsHaveNoPath)
{
    loadVersion1Fixture();
    sqlite("INSERT INTO VKCloudManagedObject (id, parent, name, nameFolded, isDirectory) VALUES "
           "(20, 99, 'orphan', 'orphan', 1), (21, 20, 'below', 'below', 0), "
           "(30, 31, 'loop a', 'loop a', 1), (31, 30, 'loop b', 'loop b', 1), (32, 31, 'in loop', 'in loop', 0)");
    core::LogCapture log(true);
    ASSERT_TRUE(node("Dropbox/Report.pdf"));
    EXPECT_TRUE(log.contains("removed 2 orphaned objects"));
    EXPECT_EQ(sqlite("SELECT count(*) FROM VKCloudManagedObject WHERE id IN (20, 21)"), "0");

    auto looped = store()->managedObjectContext()->objectWithID<VKCloudManagedObject>(32);
    ASSERT_TRUE(looped);
    EXPECT_FALSE(store()->pathForManagedObject(*looped));
    auto loopFolder = looped->parent();
    ASSERT_TRUE(loopFolder);
    EXPECT_FALSE(store()->pathForManagedObject(*loopFolder));
    EXPECT_EQ(store()->sizeOfChildrenForManagedObject(*loopFolder, true), 0);
    EXPECT_EQ(store()->childCountForManagedObject(*loopFolder), 2u);
}

} // namespace
