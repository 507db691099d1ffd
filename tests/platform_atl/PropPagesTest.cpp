// ISpecifyPropertyPagesImpl: the page list of a property map.
#include "AtlObjectsSupport.h"

#include <atlctl.h>

namespace {

DEFINE_GUID(CLSID_KvTestPageA, 0x3c6e0c01, 0x3333, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
DEFINE_GUID(CLSID_KvTestPageB, 0x3c6e0c02, 0x3333, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02);

class CKvPaged : public CComObjectRootEx<CComSingleThreadModel>, public ISpecifyPropertyPagesImpl<CKvPaged> {
public:
    BEGIN_COM_MAP(CKvPaged)
    COM_INTERFACE_ENTRY(ISpecifyPropertyPages)
    END_COM_MAP()

    // Pages appear once each, in map order; properties without a page add nothing.
    BEGIN_PROPERTY_MAP(CKvPaged)
    PROP_ENTRY("Width", 1, CLSID_KvTestPageB)
    PROP_PAGE(CLSID_KvTestPageA)
    PROP_ENTRY("Height", 2, CLSID_NULL)
    PROP_PAGE(CLSID_KvTestPageB)
    END_PROPERTY_MAP()
};

class CKvUnpaged : public CComObjectRootEx<CComSingleThreadModel>,
                   public ISpecifyPropertyPagesImpl<CKvUnpaged> {
public:
    BEGIN_COM_MAP(CKvUnpaged)
    COM_INTERFACE_ENTRY(ISpecifyPropertyPages)
    END_COM_MAP()

    BEGIN_PROP_MAP(CKvUnpaged)
    END_PROP_MAP()
};

class PropertyPagesTest : public KvModuleTest {};

} // namespace

TEST_F(PropertyPagesTest, GetPagesListsEachPageOnceInTaskMemory) {
    CComObject<CKvPaged>* obj = nullptr;
    ASSERT_EQ(CComObject<CKvPaged>::CreateInstance(&obj), S_OK);
    CComPtr<ISpecifyPropertyPages> pages(obj);

    CAUUID list = {99, reinterpret_cast<GUID*>(&list)};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    ASSERT_EQ(list.cElems, 2u);
    EXPECT_TRUE(IsEqualGUID(list.pElems[0], CLSID_KvTestPageB));
    EXPECT_TRUE(IsEqualGUID(list.pElems[1], CLSID_KvTestPageA));
    CoTaskMemFree(list.pElems); // the caller owns the array

    EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);
}

TEST_F(PropertyPagesTest, AnEmptyMapGivesAnEmptyList) {
    CComObject<CKvUnpaged>* obj = nullptr;
    ASSERT_EQ(CComObject<CKvUnpaged>::CreateInstance(&obj), S_OK);
    CComPtr<ISpecifyPropertyPages> pages(obj);
    CAUUID list = {};
    ASSERT_EQ(pages->GetPages(&list), S_OK);
    EXPECT_EQ(list.cElems, 0u);
    CoTaskMemFree(list.pElems);
}
