// CSimpleMap: a small map that keeps its pairs in the order they were added and finds keys by a
// linear search. Add appends even when the key is already there; Lookup and FindKey find the first
// pair with the key.
//
// - CSimpleMap keeps two vectors in insertion order: Add appends even for a key that is there,
//   Lookup/FindKey/Remove/SetAt work on the first pair with the key, Add and SetAtIndex return
//   FALSE instead of throwing. GetKeyAt/GetValueAt outside the map abort (ATL raises an
//   exception there).
#pragma once

#include <cstdlib>
#include <new>
#include <vector>

#include <windows.h>

namespace ATL {

template <class TKey, class TVal> class CSimpleMapEqualHelper {
public:
    static bool IsEqualKey(const TKey& k1, const TKey& k2) { return k1 == k2; }
    static bool IsEqualValue(const TVal& v1, const TVal& v2) { return v1 == v2; }
};

template <class TKey, class TVal, class TEqual = CSimpleMapEqualHelper<TKey, TVal>> class CSimpleMap {
public:
    typedef TKey _ArrayKeyType;
    typedef TVal _ArrayElementType;

    int GetSize() const { return int(m_aKey.size()); }

    // Appends the pair; FALSE when there is no memory for it (the map is unchanged).
    BOOL Add(const TKey& key, const TVal& val) {
        try {
            m_aKey.push_back(key);
            try {
                m_aVal.push_back(val);
            } catch (...) {
                m_aKey.pop_back();
                throw;
            }
        } catch (...) {
            return FALSE;
        }
        return TRUE;
    }

    // Removes the first pair with the key; FALSE when there is none.
    BOOL Remove(const TKey& key) {
        int nIndex = FindKey(key);
        if (nIndex == -1)
            return FALSE;
        return RemoveAt(nIndex);
    }
    BOOL RemoveAt(int nIndex) {
        if (nIndex < 0 || nIndex >= GetSize())
            return FALSE;
        m_aKey.erase(m_aKey.begin() + nIndex);
        m_aVal.erase(m_aVal.begin() + nIndex);
        return TRUE;
    }
    void RemoveAll() {
        m_aKey.clear();
        m_aVal.clear();
    }

    // Replaces the value of the first pair with the key; FALSE when there is none.
    BOOL SetAt(const TKey& key, const TVal& val) {
        int nIndex = FindKey(key);
        if (nIndex == -1)
            return FALSE;
        return SetAtIndex(nIndex, key, val);
    }
    // Replaces the pair at an index; FALSE for an index outside the map.
    BOOL SetAtIndex(int nIndex, const TKey& key, const TVal& val) {
        if (nIndex < 0 || nIndex >= GetSize())
            return FALSE;
        try {
            m_aKey[size_t(nIndex)] = key;
            m_aVal[size_t(nIndex)] = val;
        } catch (...) {
            return FALSE;
        }
        return TRUE;
    }

    // The value of the first pair with the key, or a default-constructed value.
    TVal Lookup(const TKey& key) const {
        int nIndex = FindKey(key);
        if (nIndex == -1)
            return TVal();
        return m_aVal[size_t(nIndex)];
    }
    // The key of the first pair with the value, or a default-constructed key.
    TKey ReverseLookup(const TVal& val) const {
        int nIndex = FindVal(val);
        if (nIndex == -1)
            return TKey();
        return m_aKey[size_t(nIndex)];
    }
    int FindKey(const TKey& key) const {
        for (size_t i = 0; i < m_aKey.size(); ++i) {
            if (TEqual::IsEqualKey(m_aKey[i], key))
                return int(i);
        }
        return -1;
    }
    int FindVal(const TVal& val) const {
        for (size_t i = 0; i < m_aVal.size(); ++i) {
            if (TEqual::IsEqualValue(m_aVal[i], val))
                return int(i);
        }
        return -1;
    }

    // The pair at an index. An index outside the map is a programming error: it stops the process
    // rather than touch memory that is not the map's.
    TKey& GetKeyAt(int nIndex) { return m_aKey[CheckedIndex(nIndex)]; }
    const TKey& GetKeyAt(int nIndex) const { return m_aKey[CheckedIndex(nIndex)]; }
    TVal& GetValueAt(int nIndex) { return m_aVal[CheckedIndex(nIndex)]; }
    const TVal& GetValueAt(int nIndex) const { return m_aVal[CheckedIndex(nIndex)]; }

private:
    size_t CheckedIndex(int nIndex) const {
        if (nIndex < 0 || nIndex >= GetSize())
            std::abort();
        return size_t(nIndex);
    }

    std::vector<TKey> m_aKey;
    std::vector<TVal> m_aVal;
};

} // namespace ATL
