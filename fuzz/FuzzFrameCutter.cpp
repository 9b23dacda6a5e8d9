// Frames cut from an arbitrary stream, fed in reads of arbitrary sizes. The
// cutter must deliver exactly what a plain model of the stream rules
// delivers, every frame within the lengths the client accepts; each frame
// is then handed to the answer decoders the client uses most.

#include "CLineFrameCutter.h"
#include "LineCodec.h"

#include <cstdlib>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// The stream rules written out plainly: lengths outside 6..2000 drop what
// is buffered, frames shorter than a message header are skipped.
class ModelCutter
{
public:
    size_t Append(const uint8_t* data, size_t length)
    {
        const size_t taken =
            std::min(length, size_t(CLineFrameCutter::kBufferSize) - m_buffer.size());
        m_buffer.insert(m_buffer.end(), data, data + taken);
        return taken;
    }

    bool Next(Bytes& frame)
    {
        while (m_buffer.size() >= 6)
        {
            const size_t length = m_buffer[0] | (m_buffer[1] << 8);
            if (length < 6 || length > 2000)
            {
                m_buffer.clear();
                return false;
            }
            if (length > m_buffer.size())
                return false;
            Bytes front(m_buffer.begin(), m_buffer.begin() + long(length));
            m_buffer.erase(m_buffer.begin(), m_buffer.begin() + long(length));
            if (length >= 10)
            {
                frame = front;
                return true;
            }
        }
        return false;
    }

private:
    Bytes m_buffer;
};

void Decode(const uint8_t* frame, int length)
{
    const uint8_t* message = frame + LINE_FRAME_HEAD_SIZE;
    const int32_t messageLength = length - LINE_FRAME_HEAD_SIZE;
    LINE_MSG_Fax_Info_Ack info;
    Vexo_Line_Unpack_Msg(message, messageLength, &info);
    LINE_MSG_Fax_Req_State_Ack state;
    Vexo_Line_Unpack_Msg(message, messageLength, &state);
    LINE_MSG_Auth_Login_Ack login;
    Vexo_Line_Unpack_Msg(message, messageLength, &login);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte picks the read size, so frames split and merge at
    // every position.
    const size_t readSize = size_t(data[0]) * 9 + 1;
    data += 1;
    size -= 1;

    CLineFrameCutter cutter;
    ModelCutter model;
    size_t offset = 0;
    while (offset < size)
    {
        const size_t chunk = std::min(readSize, size - offset);
        size_t taken = 0;
        while (taken < chunk)
        {
            const int got = cutter.Append(data + offset + taken, int(chunk - taken));
            if (size_t(got) != model.Append(data + offset + taken, chunk - taken))
                std::abort();
            taken += size_t(got);
            int length = 0;
            while (const uint8_t* frame = cutter.FrontFrame(&length))
            {
                Bytes expected;
                if (!model.Next(expected) || expected.size() != size_t(length) ||
                    !std::equal(expected.begin(), expected.end(), frame) || length < 10 ||
                    length > 2000)
                    std::abort();
                Decode(frame, length);
                cutter.PopFrame();
            }
            Bytes extra;
            if (model.Next(extra) || cutter.Buffered() > CLineFrameCutter::kBufferSize)
                std::abort();
            if (got == 0 && cutter.FreeSpace() == 0)
                std::abort(); // a full buffer must always hold a complete frame
        }
        offset += chunk;
    }
    return 0;
}
