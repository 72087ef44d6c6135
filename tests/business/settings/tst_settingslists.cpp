// Notify-event lists and XML object lists.

#include "business/settings/unotifyeventlist.h"
#include "business/settings/upluginsusersettings.h"
#include "business/settings/usettings.h"
#include "business/settings/uxmlobjectlist.h"
#include "system/uexception.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

namespace tst_settingslists {

using namespace pelvaro;

namespace {
// Writes each call into a journal shared by several listeners, so that one list shows who was
// called and in what order. A plus means the sender was set, a minus that it was null, and an
// exclamation mark that the other method ran.
struct Listener
{
    QStringList *journal;
    QString name;
    void changed(void *sender) { *journal << name + (sender ? QStringLiteral("+") : QStringLiteral("-")); }
    void other(void *) { *journal << name + QStringLiteral("!"); }
};
} // namespace

TEST(NotifyEventList, AttachDetachAndOrder)
{
    QStringList journal;
    Listener a{&journal, "a"}, b{&journal, "b"};
    TNotifyEventList list;
    // Attach returns the position of the new entry. An entry is identified by object and method
    // together, so sharing just one of the two with an earlier entry makes no duplicate.
    EXPECT_EQ(list.Attach(TNotifyEvent(&a, &Listener::changed)), 0);
    EXPECT_EQ(list.Attach(TNotifyEvent(&b, &Listener::changed)), 1) << "the same method of another object";
    EXPECT_EQ(list.Attach(TNotifyEvent(&a, &Listener::other)), 2) << "another method of the same object";
    try {
        list.Attach(TNotifyEvent(&a, &Listener::changed));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("NotifyEvent already attached"));
    }
    list.Notify();
    EXPECT_EQ(journal, (QStringList{"a+", "b+", "a!"}));
    EXPECT_EQ(list.IndexOf(TNotifyEvent(&b, &Listener::changed)), 1);
    // The entries behind the removed one move up, so b goes from index 1 to 0; an index kept from
    // before is no longer valid.
    list.Detach(TNotifyEvent(&a, &Listener::changed));
    EXPECT_EQ(list.IndexOf(TNotifyEvent(&b, &Listener::changed)), 0);
    try {
        list.Detach(TNotifyEvent(&a, &Listener::changed));
        FAIL();
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("NotifyEvent not attached"));
    }
    journal.clear();
    list.NotifySender(nullptr);
    EXPECT_EQ(journal, (QStringList{"b-", "a!"}));
    list.Detach(TNotifyEvent(&b, &Listener::changed));
    list.Detach(TNotifyEvent(&a, &Listener::other));
}

TEST(XmlObjectList, LoadSaveAssignEquals)
{
    pugi::xml_document doc;
    TSettings::ParseDocument(doc,
        "<plugins><!-- c --><Plugin id=\"p1\"><workingdirectory>%appdir%</workingdirectory></Plugin>"
        "<foo/><plugin id=\"p2\"><workingdirectory>/x</workingdirectory></plugin></plugins>");
    pugi::xml_node root = doc.document_element();

    // The object passed in shows the list what kind of items to create; it is not counted as an
    // item itself.
    TXmlObjectList list(std::make_unique<TPluginConcreteUserSettings>());
    // The element name is matched without regard to case, so Plugin and plugin both count, while
    // the comment and <foo/> are passed over.
    list.LoadFromXml(root, QStringLiteral("plugin"));
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.ItemAs<TPluginConcreteUserSettings>(0)->Id, QStringLiteral("p1"));

    list.LoadFromXml(root, QStringLiteral("plugin"), true);
    EXPECT_EQ(list.Count(), 4) << "append keeps what was there";

    TXmlObjectList any(std::make_unique<TPluginConcreteUserSettings>());
    // An empty name takes every element. The first is read, <foo/> then fails, and p2 is not
    // reached, which leaves one item.
    EXPECT_THROW(any.LoadFromXml(root, QString()), ApplicationException) << "<foo/> has no workingdirectory";
    EXPECT_EQ(any.Count(), 1) << "items read before the failure stay";

    TXmlObjectList copy(std::make_unique<TPluginConcreteUserSettings>());
    copy.Assign(list);
    EXPECT_TRUE(copy.Equals(list));
    // Index 3 is the last of the four items left by the append. One differing field is enough to
    // make the lists unequal, and so is a differing count after the deletion.
    copy.ItemAs<TPluginConcreteUserSettings>(3)->LastProjectNumber = 9;
    EXPECT_FALSE(copy.Equals(list));
    copy.Delete(3);
    EXPECT_FALSE(copy.Equals(list));

    TXmlObjectList empty(std::make_unique<TPluginConcreteUserSettings>());
    // The name does not limit what is removed: the comment and <foo/> go as well.
    empty.SaveToXml(root, QStringLiteral("plugin"));
    EXPECT_FALSE(root.first_child()) << "saving an empty list removes every child";
    EXPECT_TRUE(empty.Equals(TXmlObjectList(std::make_unique<TPluginConcreteUserSettings>())));
}

}  // namespace tst_settingslists
