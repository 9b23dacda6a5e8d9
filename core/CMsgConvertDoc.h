#pragma once

#include "CMsgPoolType.h"

// The result of the conversion self-test: 0 when the test document was
// converted, the conversion's error code otherwise.
class CMsgConvertDoc : public CMsgPoolType
{
public:
    explicit CMsgConvertDoc(int result = 0) : m_nResult(result) {}
    int GetType() const override { return MSG_POOL_CONVERT_DOC; }

    int m_nResult;
};
