/*
 * Parses a text device script into a Device and formats values for its journal. LoadScript reads
 * the file line by line and hands each line to ParseLine, which appends services, characteristics
 * and descriptors to the last service or characteristic already seen. Notify statements are held
 * as PendingNotify until every line is read. Attribute handles and included-service indexes are
 * then assigned, and each notify is bound to a characteristic value handle. Device::Fails decides,
 * per call, whether a scripted failure applies.
 */
#include "DeviceScript.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace fakeble
{

namespace
{
// Maps one property keyword to the characteristic flag it sets.
struct Property
{
    const char* name;
    // A pointer to member, so a single loop over kProperties can set any flag on any record.
    BOOLEAN BTH_LE_GATT_CHARACTERISTIC::*flag;
};
const Property kProperties[] = {
    {"read", &BTH_LE_GATT_CHARACTERISTIC::IsReadable},
    {"write", &BTH_LE_GATT_CHARACTERISTIC::IsWritable},
    {"writenoresponse", &BTH_LE_GATT_CHARACTERISTIC::IsWritableWithoutResponse},
    {"signed", &BTH_LE_GATT_CHARACTERISTIC::IsSignedWritable},
    {"notify", &BTH_LE_GATT_CHARACTERISTIC::IsNotifiable},
    {"indicate", &BTH_LE_GATT_CHARACTERISTIC::IsIndicatable},
    {"broadcast", &BTH_LE_GATT_CHARACTERISTIC::IsBroadcastable},
    {"extended", &BTH_LE_GATT_CHARACTERISTIC::HasExtendedProperties},
};

// Accepts exactly 4 hex digits as a short UUID ("180D" gives 0x180D) or a 36-character GUID,
// optionally wrapped in braces to make 38. Any other text returns false, and uuid is then left
// reset or partly filled.
bool ParseUuid(const std::string& text, BTH_LE_UUID& uuid)
{
    uuid = BTH_LE_UUID();
    unsigned int s = 0;
    char rest = 0;
    // The trailing %c matches only if text follows the digits, so a result of exactly 1 means the
    // whole string was hex.
    if (text.size() == 4 && std::sscanf(text.c_str(), "%4x%c", &s, &rest) == 1)
    {
        uuid.IsShortUuid = TRUE;
        uuid.Value.ShortUuid = static_cast<USHORT>(s);
        return true;
    }
    std::string t = text;
    if (t.size() == 38 && t.front() == '{' && t.back() == '}')
        t = t.substr(1, 36);
    unsigned int d1 = 0, d2 = 0, d3 = 0, b[8] = {};
    // Exactly 11 conversions are required: a 12th, from %c, means trailing characters and rejects
    // the text.
    if (t.size() != 36 || std::sscanf(t.c_str(), "%8x-%4x-%4x-%2x%2x-%2x%2x%2x%2x%2x%2x%c", &d1, &d2, &d3,
                                      &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6], &b[7], &rest) != 11)
        return false;
    uuid.IsShortUuid = FALSE;
    uuid.Value.LongUuid.Data1 = d1;
    uuid.Value.LongUuid.Data2 = static_cast<USHORT>(d2);
    uuid.Value.LongUuid.Data3 = static_cast<USHORT>(d3);
    for (int i = 0; i < 8; ++i)
        uuid.Value.LongUuid.Data4[i] = static_cast<unsigned char>(b[i]);
    return true;
}

// Hex bytes from the tokens up to the end or a token in `stops`.
bool ParseBytes(std::istringstream& in, std::vector<unsigned char>& bytes, std::string& stopped)
{
    bytes.clear();
    stopped.clear();
    std::string token;
    // Each token must have an even length and is read two characters at a time, so "0648" and "06
    // 48" both give 06 48. A token with any non-hex pair fails the whole parse.
    while (in >> token)
    {
        // A "/" ends the group but leaves the stream positioned after it, so the caller can parse
        // the next group.
        if (token == "/")
        {
            stopped = token;
            return true;
        }
        if (token.size() % 2 != 0)
            return false;
        for (size_t i = 0; i < token.size(); i += 2)
        {
            char* end = NULL;
            const std::string pair = token.substr(i, 2);
            const unsigned long v = std::strtoul(pair.c_str(), &end, 16);
            if (*end != '\0')
                return false;
            bytes.push_back(static_cast<unsigned char>(v));
        }
    }
    return true;
}

// Base 0 lets strtoul read "0x80070005" as hex and plain "1000" as decimal. Empty text or any
// unread trailing character gives false.
bool ParseNumber(const std::string& text, unsigned long& value)
{
    char* end = NULL;
    value = std::strtoul(text.c_str(), &end, 0);
    return !text.empty() && *end == '\0';
}

// 0x2900 to 0x2905 become the enum value u - 0x2900, so 2902 gives 2. Long UUIDs and every other
// value give CustomDescriptor.
BTH_LE_GATT_DESCRIPTOR_TYPE DescriptorType(const BTH_LE_UUID& uuid)
{
    const USHORT u = uuid.Value.ShortUuid;
    return uuid.IsShortUuid && u >= 0x2900 && u <= 0x2905
               ? static_cast<BTH_LE_GATT_DESCRIPTOR_TYPE>(u - 0x2900)
               : CustomDescriptor;
}

// The first 16 bits, so that a long UUID on the Bluetooth base UUID matches its short form.
bool SameUuid(const BTH_LE_UUID& a, const BTH_LE_UUID& b)
{
    return a.Value.ShortUuid == b.Value.ShortUuid;
}

// Holds a notify statement until handles exist, because a notify may name a characteristic
// declared on a later line. The line number is kept for the error message.
struct PendingNotify
{
    BTH_LE_UUID uuid;
    Periodic periodic;
    int line;
};

bool ParseLine(const std::string& line, Device& device, std::vector<PendingNotify>& notifies, int number,
               std::string& error)
{
    // Everything from '#' on is dropped, and a blank or comment-only line is accepted without
    // change.
    std::istringstream in(line.substr(0, line.find('#')));
    std::string keyword, word;
    if (!(in >> keyword))
        return true;
    BTH_LE_UUID uuid;
    if (keyword == "service")
    {
        Service s;
        if (!(in >> word) || !ParseUuid(word, s.record.ServiceUuid))
            return error = "a service needs a UUID", false;
        device.services.push_back(s);
        return true;
    }
    if (keyword == "include")
    {
        if (device.services.empty() || !(in >> word) || !ParseUuid(word, uuid))
            return error = "include needs a service and a UUID", false;
        device.services.back().includedUuids.push_back(uuid);
        return true;
    }
    if (keyword == "characteristic")
    {
        Characteristic c;
        if (device.services.empty() || !(in >> word) || !ParseUuid(word, c.record.CharacteristicUuid))
            return error = "a characteristic needs a service and a UUID", false;
        // Properties may come in any order, but "value" consumes every remaining token, so it has
        // to come last.
        while (in >> word)
        {
            bool known = false;
            for (const Property& p : kProperties)
                if (word == p.name)
                    known = true, c.record.*(p.flag) = TRUE;
            unsigned long n = 0;
            std::string stopped;
            if (word == "datasize" && in >> word && ParseNumber(word, n))
                known = true, c.claimedSize = n;
            else if (word == "value")
            {
                // A "/" inside a value is rejected, because only notify lines allow several
                // groups.
                if (!ParseBytes(in, c.value, stopped) || !stopped.empty())
                    return error = "bad value bytes", false;
                known = true;
            }
            if (!known)
                return error = "unknown characteristic property " + word, false;
        }
        device.services.back().characteristics.push_back(c);
        return true;
    }
    if (keyword == "descriptor")
    {
        if (device.services.empty() || device.services.back().characteristics.empty())
            return error = "a descriptor needs a characteristic", false;
        Descriptor d;
        std::string stopped;
        if (!(in >> word) || !ParseUuid(word, d.record.DescriptorUuid))
            return error = "a descriptor needs a UUID", false;
        d.record.DescriptorType = DescriptorType(d.record.DescriptorUuid);
        if (in >> word && (word != "value" || !ParseBytes(in, d.value, stopped) || !stopped.empty()))
            return error = "a descriptor takes only a value", false;
        device.services.back().characteristics.back().descriptors.push_back(d);
        return true;
    }
    if (keyword == "notify")
    {
        PendingNotify p;
        p.line = number;
        unsigned long ms = 0;
        std::string every, values, stopped;
        if (!(in >> word) || !ParseUuid(word, p.uuid) || !(in >> every >> word >> values) ||
            every != "every" || !ParseNumber(word, ms) || ms == 0 || values != "values")
            return error = "notify UUID every MS values BYTES [/ BYTES]...", false;
        p.periodic.intervalMs = ms;
        // One group is parsed per pass, continuing while a "/" ended the last one. For example "06
        // 48 / 06 4C" gives two values, and "values / 01" gives an empty first value.
        do
        {
            std::vector<unsigned char> bytes;
            if (!ParseBytes(in, bytes, stopped))
                return error = "bad notification bytes", false;
            p.periodic.values.push_back(bytes);
        } while (!stopped.empty());
        notifies.push_back(p);
        return true;
    }
    if (keyword == "fail")
    {
        Failure f;
        unsigned long hr = 0, after = 0;
        if (!(in >> f.function >> word) || !ParseNumber(word, hr))
            return error = "fail FUNCTION HRESULT [after N]", false;
        // A further token is allowed only as "after N". Without it, after stays 0 and the function
        // fails from its first call.
        if (in >> word && (word != "after" || !(in >> word) || !ParseNumber(word, after)))
            return error = "fail FUNCTION HRESULT [after N]", false;
        f.result = static_cast<HRESULT>(hr);
        f.after = after;
        device.failures.push_back(f);
        return true;
    }
    if (keyword == "linger")
    {
        unsigned long n = 0;
        if (!(in >> word) || !ParseNumber(word, n))
            return error = "linger N", false;
        device.linger = n;
        return true;
    }
    return error = "unknown statement " + keyword, false;
}

} // namespace

// Only the failures named for this function count calls. With after = 1, the first call sees calls
// 0 and passes, and the second sees 1 and fails, as does every call after it. The first matching
// entry that triggers supplies the result.
bool Device::Fails(const char* function, HRESULT& result)
{
    for (Failure& f : failures)
        if (f.function == function && f.calls++ >= f.after)
        {
            result = f.result;
            return true;
        }
    return false;
}

bool LoadScript(const wchar_t* path, Device& device, std::string& error)
{
    std::ifstream file(path);
    if (!file)
        return error = "cannot read the device script", false;
    std::vector<PendingNotify> notifies;
    std::string line;
    for (int number = 1; std::getline(file, line); ++number)
    {
        // Stripping the carriage return lets files with CRLF line endings parse the same way.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!ParseLine(line, device, notifies, number, error))
            return error = "line " + std::to_string(number) + ": " + error, false;
    }
    // Handles are numbered in declaration order. In the header's example, service 180D gets 1,
    // characteristic 2A37 gets 2 for its declaration and 3 for its value, and descriptor 2902 gets
    // 4.
    USHORT handle = 1;
    for (Service& s : device.services)
    {
        s.record.AttributeHandle = handle++;
        for (Characteristic& c : s.characteristics)
        {
            c.record.ServiceHandle = s.record.AttributeHandle;
            c.record.AttributeHandle = handle++;
            c.record.CharacteristicValueHandle = handle++;
            for (Descriptor& d : c.descriptors)
            {
                d.record.ServiceHandle = s.record.AttributeHandle;
                d.record.CharacteristicHandle = c.record.AttributeHandle;
                d.record.AttributeHandle = handle++;
            }
        }
        // Included services are matched by UUID against every service, including later ones, and
        // stored as indexes into device.services.
        for (const BTH_LE_UUID& u : s.includedUuids)
        {
            size_t i = 0;
            while (i < device.services.size() && !SameUuid(device.services[i].record.ServiceUuid, u))
                ++i;
            if (i == device.services.size())
                return error = "an included service is not on the device", false;
            s.included.push_back(i);
        }
    }
    for (PendingNotify& p : notifies)
    {
        for (const Service& s : device.services)
            for (const Characteristic& c : s.characteristics)
                if (p.periodic.valueHandle == 0 && SameUuid(c.record.CharacteristicUuid, p.uuid))
                    p.periodic.valueHandle = c.record.CharacteristicValueHandle;
        if (p.periodic.valueHandle == 0)
            return error = "line " + std::to_string(p.line) + ": no such characteristic", false;
        device.periodic.push_back(p.periodic);
    }
    return true;
}

// Four uppercase hex digits with leading zeros, so 14 gives "000E".
std::string Hex4(USHORT value)
{
    char text[8];
    std::snprintf(text, sizeof(text), "%04X", value);
    return text;
}

std::string Bytes(const std::vector<unsigned char>& bytes)
{
    std::string text = " [" + std::to_string(bytes.size()) + "]";
    // Four bytes hold " XX" and its terminator.
    char hex[4];
    for (unsigned char b : bytes)
    {
        std::snprintf(hex, sizeof(hex), " %02X", b);
        text += hex;
    }
    return text;
}

} // namespace fakeble
