/*
 * Registers upload handlers on a FakeFaxServer and keeps what they receive for tests to inspect.
 * Each announcement is stored and, while answerInfos is set, answered 200 with its own pool type.
 * Each content piece is stored, its bytes are appended to content, onPiece is told the count so
 * far, and a last piece is answered 200 with a server id while confirm is set. The handlers
 * capture this, so the object must outlive any request the server may still hand them.
 */
#pragma once

#include "FakeFaxServer.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <vector>

// A fax server that takes uploads: every announcement answered 200, the
// pieces collected, each whole content confirmed with the next server id.
class UploadServer
{
public:
    UploadServer(FakeFaxServer& server, uint32_t serverId) : m_server(server), m_nServerId(serverId)
    {
        server.OnRequest<LINE_MSG_Fax_Up_Info>(
            [this](const LINE_MSG_Fax_Up_Info& info, const FakeFaxRequest& request)
            {
                infos.push_back(info);
                if (answerInfos)
                    Answer<LINE_MSG_Fax_Up_Info_Ack>(request, 200, info.fax_ind.pool_type);
            });
        server.OnRequest<LINE_MSG_Fax_Up_Cont>(
            [this](const LINE_MSG_Fax_Up_Cont& piece, const FakeFaxRequest& request)
            {
                pieces.push_back(piece);
                content.append(piece.fax_content.data.data(), int(piece.fax_content.data.size()));
                if (onPiece)
                    onPiece(int(pieces.size()));
                if (piece.fax_content.last_piece && confirm)
                {
                    LINE_MSG_Fax_Up_Cont_Ack ack;
                    Vexo_Line_Set_Result(200, 0, &ack.result);
                    Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, piece.fax_ind.pool_type, 0, &ack.fax_ind);
                    // Post-increment: with serverId 500, the first confirmed upload gets 500 and
                    // the next gets 501.
                    Vexo_Line_Set_Fax_Seq_Id(m_nServerId + confirmed++, &ack.fax_seq_id);
                    m_server.Answer(request, ack);
                }
            });
    }

    // Sends an ack of any type that has result and fax_ind members, carrying the given result and
    // a fax_ind that is zero apart from the pool.
    template <class Ack> void Answer(const FakeFaxRequest& request, int result, int pool)
    {
        Ack ack;
        Vexo_Line_Set_Result(uint16_t(result), 0, &ack.result);
        Vexo_Line_Set_Fax_Ind(0, 0, 0, 0, uint8_t(pool), 0, &ack.fax_ind);
        m_server.Answer(request, ack);
    }

    std::vector<LINE_MSG_Fax_Up_Info> infos;
    std::vector<LINE_MSG_Fax_Up_Cont> pieces;
    QByteArray content;
    bool answerInfos = true;
    bool confirm = true;
    uint32_t confirmed = 0; // each confirmed upload gets the next server id
    std::function<void(int)> onPiece;

private:
    FakeFaxServer& m_server;
    uint32_t m_nServerId;
};
