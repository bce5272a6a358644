/*
 * Answers whether a stored property value is one of a fixed list of old display texts, with one
 * set of texts for each property. Build makes a complete Table and puts it into a process-wide
 * holder, IsLegacy searches it there, and Destroy takes it out; all three use the holder's mutex.
 * The Japanese texts are converted to their stored UTF-8 form while the table is built, so a
 * lookup is a plain comparison of bytes. A second Build simply replaces the table.
 */
#include "Importer/Metadata/CoreProperties.h"

#include "Core/Text.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace ML::LegacyLocalizedValues
{
namespace
{
using TextSet = std::set<std::string, std::less<>>;

// The texts as earlier versions stored them, UTF-8.
constexpr std::array<std::string_view, 17> kChannelTypes{
    "6 Kanäle", "8 Kanäle",  "16 Kanäle", "6 channels", "8 channels", "16 channels",
    "Estéreo",  "6 canales", "8 canales", "16 canales", "Stéréo",     "6 canaux",
    "8 canaux", "16 canaux", "6 canali",  "8 canali",   "16 canali",
};
// The stated size must equal the number of texts. Too many texts do not compile, but too few leave
// empty views at the end, and the empty text would then count as legacy.
constexpr std::array<std::string_view, 10> kAlphaModes{
    "Kein Alpha",        "Gerade", "No Alpha",           "Straight", "Sin alfa", "Recto",
    "Sans couche Alpha", "Direct", "Nessun canale alfa", "Semplice",
};
constexpr std::array<std::string_view, 14> kFieldOrders{
    "Progressiv",   "Oberes Halbbild", "Unteres Halbbild", "Upper Field",     "Lower Field",
    "Progresivo",   "Campo superior",  "Campo inferior",   "Progressif",      "Trame du haut",
    "Trame du bas", "Progressivo",     "Campo superiore",  "Campo inferiore",
};
// Lookups are exact and respect case, which is why "8 Bit", "8 bit" and "8 bits" each have an
// entry.
constexpr std::array<std::string_view, 31> kSampleTypes{
    "8 Bit",
    "16 Bit",
    "24 Bit",
    "32 Bit",
    "32-Bit Floating-Point",
    "komprimiert",
    "gezippt",
    "Andere",
    "8 bit",
    "16 bit",
    "24 bit",
    "32 bit",
    "32 bit floating point",
    "compressed",
    "packed",
    "other",
    "8 bits",
    "16 bits",
    "24 bits",
    "32 bits",
    "Punto flotante de 32 bits",
    "comprimido",
    "empaquetado",
    "otro",
    "32 bits en virgule flottante",
    "compressé",
    "conditionné",
    "autre",
    "virgola mobile a 32 bit",
    "compresso",
    "altro",
};

// The Japanese texts were stored as their Shift-JIS bytes read one by one as Windows-1252 characters; these are
// the Shift-JIS bytes, in hexadecimal.
constexpr std::array<std::string_view, 5> kJapaneseChannelTypes{
    "8382836D8389838B",         "83588365838C8349",           "3620836083838393836C838B",
    "3820836083838393836C838B", "313620836083838393836C838B",
};
constexpr std::array<std::string_view, 2> kJapaneseAlphaModes{"8341838B8374834082C882B5", "83588367838C815B8367"};
constexpr std::array<std::string_view, 3> kJapaneseFieldOrders{
    "8376838D834F838C836283568375", "8AEF909483748342815B838B8368", "8BF4909483748342815B838B8368"};
constexpr std::array<std::string_view, 4> kJapaneseSampleTypes{"33322062697420958293AE8FAC9094", "88B38F6B",
                                                               "83708362834E", "82BB82CC91BC"};

/// Windows-1252 characters of the bytes 0x80 to 0x9F; the five bytes that it leaves undefined stand for the
/// control characters of the same number. Every other byte is the Latin-1 character of its number.
constexpr std::array<char16_t, 32> kWindows1252High{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Turns each byte, not each Shift-JIS pair, into one character and encodes the result as UTF-8.
// Byte 0x83 takes entry 3 of the table above, U+0192, and is stored as the two bytes C6 92; byte
// 0x36 stays the character "6".
std::string StoredFormOfShiftJIS(std::string_view inHex)
{
    UTF16String text;
    // Comparing at + 1 keeps an empty text from entering the loop and ignores an odd last digit.
    for (std::size_t at = 0; at + 1 < inHex.size(); at += 2)
    {
        // std::stoul throws when it finds no hexadecimal digit, so a mistyped constant can make
        // Build throw.
        const auto byte = static_cast<std::uint8_t>(std::stoul(std::string(inHex.substr(at, 2)), nullptr, 16));
        text.push_back(byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : static_cast<char16_t>(byte));
    }
    return noxcore::utility::UTF16to8(text);
}

// The set owns copies of the texts, and a text listed twice is kept once.
template <std::size_t N, std::size_t M>
TextSet MakeSet(const std::array<std::string_view, N>& inTexts, const std::array<std::string_view, M>& inJapanese)
{
    TextSet set(inTexts.begin(), inTexts.end());
    for (const std::string_view hex : inJapanese)
        set.insert(StoredFormOfShiftJIS(hex));
    return set;
}

// Filled completely by its member initializers and only read afterwards, through a pointer to
// const.
struct Table
{
    TextSet mChannelTypes = MakeSet(kChannelTypes, kJapaneseChannelTypes);
    TextSet mAlphaModes = MakeSet(kAlphaModes, kJapaneseAlphaModes);
    TextSet mFieldOrders = MakeSet(kFieldOrders, kJapaneseFieldOrders);
    TextSet mSampleTypes = MakeSet(kSampleTypes, kJapaneseSampleTypes);

    const TextSet& Of(Property inProperty) const
    {
        switch (inProperty)
        {
        case Property::ChannelType:
            return mChannelTypes;
        case Property::AlphaMode:
            return mAlphaModes;
        case Property::FieldOrder:
            return mFieldOrders;
        case Property::SampleType:
            // Leaves the switch for the return at the end, where a value outside the enumeration
            // would arrive too.
            break;
        }
        return mSampleTypes;
    }
};

struct Holder
{
    std::mutex mMutex;
    std::unique_ptr<const Table> mTable; // guarded by mMutex
};

/// Never destroyed: a late reader finds no table rather than a destroyed mutex.
Holder& TheHolder()
{
    static Holder& sHolder = *new Holder;
    return sHolder;
}
} // namespace

void Build()
{
    // Built before the lock is taken: readers do not wait while the sets are filled, and if
    // building throws, the former table stays in place.
    auto table = std::make_unique<const Table>();
    Holder& holder = TheHolder();
    const std::lock_guard lock(holder.mMutex);
    holder.mTable = std::move(table);
}

void Destroy()
{
    // Declared before the lock and so destroyed after it: the sets are freed once the mutex is
    // released, and readers are held up only for the move.
    std::unique_ptr<const Table> table;
    Holder& holder = TheHolder();
    const std::lock_guard lock(holder.mMutex);
    table = std::move(holder.mTable);
}

bool IsLegacy(Property inProperty, std::string_view inText)
{
    Holder& holder = TheHolder();
    const std::lock_guard lock(holder.mMutex);
    // The search stays under the lock so that Destroy cannot free the table halfway through. The
    // sets compare with std::less<>, which lets contains take the view without building a
    // std::string.
    return holder.mTable && holder.mTable->Of(inProperty).contains(inText);
}
} // namespace ML::LegacyLocalizedValues
