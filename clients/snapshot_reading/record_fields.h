// The fields of one record body, decoded in order through libzvutil's decoders: a cursor that moves
// past each field it reads. It reads without bounds, so it is handed only bodies that the bounded walk
// (UT_RecordWalkNext) has checked to lie whole in their section. Every reader of record streams in the
// clients and the zorvak program decodes through it. Plain value; any thread.
#ifndef ZVSNAPSHOT_RECORD_FIELDS_H
#define ZVSNAPSHOT_RECORD_FIELDS_H

#include <stdint.h>

#include <string>

namespace zvsnapshot {

class RecordFields {
  public:
    explicit RecordFields(const unsigned char* body) : at_(body) {}

    uint32_t byte();
    uint32_t unsigned16();
    uint32_t unsigned32();
    int32_t jshort();
    int32_t jint();
    int64_t jtime();
    // A string field as the name it carries: up to its first NUL, as every C reader of the name sees it.
    std::string text();
    // A string field's bytes, all of them.
    std::string textBytes();

  private:
    const unsigned char* at_;
};

}  // namespace zvsnapshot

#endif
