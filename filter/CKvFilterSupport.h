// CKvFilterSupport: routines for the COM data types that the host exchanges: a VARIANT holding a
// safe array made from a plain array, an item of a host collection with whether it is loaded,
// and two readings of a VARIANT as a kind and a value. No receiver calls them.
#pragma once

#include <atlbase.h>

#include "KvHostInterfaces.h"

#include <cstdint>

class CKvFilterSupport {
public:
    // What the two readings of a VARIANT find.
    enum StateKind : int32_t {
        KV_STATE_VALUE = 0, // a number or a text, in the second output
        KV_STATE_FALSE = 1, // empty, or the Boolean false
        KV_STATE_TRUE = 2,  // the Boolean true
    };

    CKvFilterSupport() {}
    virtual ~CKvFilterSupport() {}

    // Makes result a one-dimensional safe array (lower bound 0) of count elements of type,
    // copied from data: VT_I2, VT_I4, VT_R4, VT_R8 and VT_UI1 byte for byte; VT_BOOL from an
    // array of 32-bit BOOL values, each non-zero one becoming VARIANT_TRUE. result is cleared
    // first and owns the array afterwards. E_FAIL for another type, null data, a count below 1
    // or an array that cannot be made, E_POINTER for a null result; result stays untouched on
    // every failure.
    static HRESULT MakeArrayVariant(const void* data, int32_t count, VARTYPE type, VARIANT* result);

    // The item of collection (an IKvCollection) for id; one is added (with index as its VT_I4
    // index) when the collection has none, and created says so. loaded is true only for an item
    // found whose "Loaded" attribute is the VT_BOOL VARIANT_TRUE. The item replaces what item
    // held. E_FAIL when collection is no IKvCollection; a failed addition gives its result.
    // On failure created and loaded are false and item is untouched; E_POINTER for a null
    // created or loaded.
    HRESULT QueryLoaded(IUnknown* collection, VARIANT id, int32_t index, bool* created, bool* loaded,
                        CComPtr<IUnknown>& item);

    // VT_EMPTY: KV_STATE_FALSE, -1. VT_I2, VT_I4, VT_UI1: KV_STATE_VALUE and the number. VT_BOOL:
    // KV_STATE_TRUE or KV_STATE_FALSE, -1. E_FAIL, outputs untouched, for any other type; E_POINTER for a
    // null argument.
    HRESULT VariantToState(const VARIANT* value, int32_t* kind, int32_t* number);

    // VT_EMPTY: KV_STATE_FALSE, empty text. VT_BSTR: KV_STATE_VALUE and a copy of the string. VT_BOOL:
    // KV_STATE_TRUE or KV_STATE_FALSE, empty text. E_FAIL, outputs untouched, for any other type;
    // E_POINTER for a null argument, E_OUTOFMEMORY when the text cannot be made.
    HRESULT VariantToStringState(const VARIANT* value, int32_t* kind, CComBSTR* text);
};
