// The StackMapTable attribute of a Code attribute: the verifier's frames at branch targets and handlers.
// Re-encoded for a rebuilt body: each frame moves through the target mapping (where branches to it land),
// offset deltas are recomputed (a compact frame widens when its delta no longer fits), and the offset of
// each uninitialized type moves through the position mapping (where its new instruction lands). Inserted
// code leaves locals and stack as they were, so the types stay. A conditional branch widened around a
// goto_w makes its fall-through a branch target: where that has no frame, one is derived and added (and
// the frame after it is written whole, since it can no longer be told as a change from the one before).
// Owned by its JB_Code; single-threaded.
#ifndef KODEX_JB_STACK_MAP_TABLE_H
#define KODEX_JB_STACK_MAP_TABLE_H

#include <string>

#include "FrameInference.h"
#include "JB_OffsetCodeAttribute.h"

class JB_Code;

class KODEX_EXPORT JB_StackMapTable final : public JB_OffsetCodeAttribute {
  public:
    static const char* const ATTRIBUTE_NAME;  // "StackMapTable"
    JB_StackMapTable() : decoded(false) {}

    // Derives the frames the current layout of code needs at the fall-through of its widened
    // conditionals; false when one cannot be derived (the method cannot be laid out then).
    bool prepareWidenedFrames(const JB_Code& code);

    void initialize() override;
    void finalize() override;

  protected:
    ~JB_StackMapTable() override = default;
    bool encode(const CodeChangeTable& table, std::vector<unsigned char>& out) const override;

  private:
    // The frame kinds of the attribute, as each frame was read.
    enum Kind : uint8_t { Same, SameLocals1, Chop, Append, Full };
    bool decode(const JB_Code& code);
    bool encodeWithAddedFrames(const CodeChangeTable& table, std::vector<unsigned char>& out) const;
    bool putFrame(const CodeChangeTable& table, const StackMapFrameState& f, Kind kind, unsigned delta,
                  std::vector<unsigned char>& out) const;
    bool putType(const CodeChangeTable& table, const VerificationType& t,
                 std::vector<unsigned char>& out) const;

    // Kept across calls so that a failed check never jumps over a container.
    bool decoded;
    std::vector<StackMapFrameState> frames;  // as read, whole
    std::vector<Kind> kinds;
    std::vector<StackMapFrameState> added;  // at old offsets, rising
    StackMapFrameState start;
    FrameInference inference;
    mutable std::string name;
};

#endif
