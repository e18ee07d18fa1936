// Hash indexes over one constant pool for its finding operations, so that finding or adding an entry
// costs the same however large the pool has grown. Each table answers exactly what the pool's walk of a
// kind's newest-first list would answer: the newest equal Utf8, String, Class or Integer, and for a
// Methodref the newest exact match or else the oldest reference that shares its class, name, descriptor
// or name-and-descriptor (the walk lets a later match overwrite an earlier one).
// A table is built on its first question and kept current by every added entry; any change to an entry
// already in the pool, or an entry that cannot be keyed yet (an index that leads nowhere, which a later
// entry may fix), drops every table for a rebuild. Methodrefs whose descriptor is empty or malformed make
// the walk itself answer (it fails or matches in ways a key cannot say).
// Owned by its JB_ConstantPool, library-internal; single-threaded, like its pool.
#ifndef KODEX_CONSTANT_POOL_INDEX_H
#define KODEX_CONSTANT_POOL_INDEX_H

#include <stdint.h>

class JB_ConstantPool;
class JB_ConstantPoolEntry;

class ConstantPoolIndex {
  public:
    explicit ConstantPoolIndex(const JB_ConstantPool& pool);
    ~ConstantPoolIndex();

    // The newest entry of the kind that equals the text or value; 0 when there is none.
    uint16_t findUtf8(const char* text);
    uint16_t findString(const char* text);
    uint16_t findClass(const char* name);
    uint16_t findInteger(uint32_t value);

    // What the walk over the Methodrefs remembers. Indexes are 0 when nothing matched.
    struct MethodrefMatch {
        uint16_t exact;             // the newest reference with class, name and descriptor equal
        uint16_t classIndex;        // Class of the oldest reference to the class
        uint16_t descriptorIndex;   // descriptor Utf8 of the oldest reference with the descriptor
        uint16_t nameIndex;         // name Utf8 of the oldest reference with the name
        uint16_t nameAndTypeIndex;  // NameAndType of the oldest reference with name and descriptor
    };
    // False when the walk must answer instead (see above). sig is a whole method descriptor.
    bool findMethodref(const char* className, const char* methodName, const char* sig, MethodrefMatch* out);

    // A new entry at the end of the pool.
    void added(const JB_ConstantPoolEntry& entry);
    // An entry already in the pool changed.
    void changed() { dropAll(); }

    ConstantPoolIndex(const ConstantPoolIndex&) = delete;
    ConstantPoolIndex& operator=(const ConstantPoolIndex&) = delete;

  private:
    // Open addressing over entry indexes; a slot keeps its key's hash, so growth never recomputes keys.
    class Table {
      public:
        ~Table();
        bool built = false;
        template <typename Same>
        uint16_t find(uint32_t hash, Same same) const;
        // keepOldest: an equal key already present stays; otherwise the new entry replaces it.
        template <typename Same>
        void put(uint32_t hash, uint16_t entry, bool keepOldest, Same same);
        void clear();

      private:
        struct Slot {
            uint32_t hash;
            uint16_t entry;  // 0: empty
        };
        void grow();
        Slot* slots = nullptr;
        uint32_t capacity = 0;  // a power of two
        uint32_t used = 0;
    };
    enum Kind {
        kUtf8,
        kString,
        kClass,
        kInteger,
        kRefExact,
        kRefClass,
        kRefSig,
        kRefName,
        kRefNameSig,
        kKinds
    };

    void build(Kind kind);
    void index(Kind kind, const JB_ConstantPoolEntry& entry);
    void indexMethodref(const JB_ConstantPoolEntry& entry);
    void dropAll();
    void remember(uint16_t exact);

    const JB_ConstantPool& pool;
    Table tables[kKinds];
    // The last few Methodrefs found whole, by the texts they hold in the pool (those last as long as no
    // entry changes): instrumentation asks for the same few (entry, line, exit) over and over. An added
    // Methodref or any changed entry forgets them.
    struct LastMethodref {
        uint16_t index = 0;
        const char* className = nullptr;
        const char* methodName = nullptr;
        const char* sig = nullptr;
        unsigned long sigLength = 0;
    };
    static const int kRemembered = 4;
    LastMethodref last[kRemembered];
    int nextRemembered = 0;
    void forgetMethodrefs() {
        for (LastMethodref& l : last) l.index = 0;
    }
    bool irregularMethodref;  // some Methodref needs the walk
    bool unkeyed;             // some entry could not be keyed yet: the next addition drops the tables
};

#endif
