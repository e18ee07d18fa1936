// An append-only byte buffer for the dump formats of jvmpi.h, whose values are all big-endian.
// Owned by the one dump being written; not shared.
#ifndef ZV_DUMP_BYTES_H
#define ZV_DUMP_BYTES_H

#include <cstdint>
#include <vector>

class DumpBytes {
  public:
    explicit DumpBytes(std::vector<unsigned char>* out) : out_(out) {}
    void put1(uint8_t value) { out_->push_back(value); }
    void put4(uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8)
            out_->push_back(static_cast<unsigned char>(value >> shift));
    }
    void put8(uint64_t value) {
        for (int shift = 56; shift >= 0; shift -= 8)
            out_->push_back(static_cast<unsigned char>(value >> shift));
    }

  private:
    std::vector<unsigned char>* out_;
};

#endif
