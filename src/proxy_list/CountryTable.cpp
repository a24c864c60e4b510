/*
 * Builds, at compile time, a lookup table from top-level-domain keys to country names, all parsed
 * from one text. parseRows splits the text into key/name rows. A 26×26 index serves the two-letter
 * keys directly, and a short list holds the other keys. findByHost takes the text of a host from
 * its last dot, turns it into an ASCII key and looks it up, so each host needs one lookup. Static
 * asserts fail the build if the row count or the key shape changes.
 */
#include "proxy_list/CountryTable.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace cloakly {

namespace {

// Generic keys first, then the country keys in alphabetical order. Some names
// keep their established spelling ("USA", "Cote d.Ivoire", "Goverment"):
// Country fields in stored list files already hold them.
constexpr std::string_view kText =
    ".com,Commercial\r"
    ".net,Network\r"
    ".gov,Goverment\r"
    ".edu,Education\r"
    ".ac,Ascension Island\r"
    ".ad,Andorra\r"
    ".ae,United Arab Emirates\r"
    ".af,Afghanistan\r"
    ".ag,Antigua and Barbuda\r"
    ".ai,Anguilla\r"
    ".al,Albania\r"
    ".am,Armenia\r"
    ".an,Netherlands Antilles\r"
    ".ao,Angola\r"
    ".aq,Antarctica\r"
    ".ar,Argentina\r"
    ".as,American Samoa\r"
    ".at,Austria\r"
    ".au,Australia\r"
    ".aw,Aruba\r"
    ".az,Azerbaijan\r"
    ".ba,Bosnia and Herzegovina\r"
    ".bb,Barbados\r"
    ".bd,Bangladesh\r"
    ".be,Belgium\r"
    ".bf,Burkina Faso\r"
    ".bg,Bulgaria\r"
    ".bh,Bahrain\r"
    ".bi,Burundi\r"
    ".bj,Benin\r"
    ".bm,Bermuda\r"
    ".bn,Brunei Darussalam\r"
    ".bo,Bolivia\r"
    ".br,Brazil\r"
    ".bs,Bahamas\r"
    ".bt,Bhutan\r"
    ".bv,Bouvet Island\r"
    ".bw,Botswana\r"
    ".by,Belarus\r"
    ".bz,Belize\r"
    ".ca,Canada\r"
    ".cc,Cocos (Keeling) Islands\r"
    ".cd,Congo, Democratic Republic of the\r"
    ".cf,Central African Republic\r"
    ".cg,Congo, Republic of\r"
    ".ch,Switzerland\r"
    ".ci,Cote d.Ivoire\r"
    ".ck,Cook Islands\r"
    ".cl,Chile\r"
    ".cm,Cameroon\r"
    ".cn,China\r"
    ".co,Colombia\r"
    ".cr,Costa Rica\r"
    ".cu,Cuba\r"
    ".cv,Cape Verde\r"
    ".cx,Christmas Island\r"
    ".cy,Cyprus\r"
    ".cz,Czech Republic\r"
    ".de,Germany\r"
    ".dj,Djibouti\r"
    ".dk,Denmark\r"
    ".dm,Dominica\r"
    ".do,Dominican Republic\r"
    ".dz,Algeria\r"
    ".ec,Ecuador\r"
    ".ee,Estonia\r"
    ".eg,Egypt\r"
    ".eh,Western Sahara\r"
    ".er,Eritrea\r"
    ".es,Spain\r"
    ".et,Ethiopia\r"
    ".fi,Finland\r"
    ".fj,Fiji\r"
    ".fk,Falkland Islands (Malvina)\r"
    ".fm,Micronesia, Federal State of\r"
    ".fo,Faroe Islands\r"
    ".fr,France\r"
    ".ga,Gabon\r"
    ".gd,Grenada\r"
    ".ge,Georgia\r"
    ".gf,French Guiana\r"
    ".gg,Guernsey\r"
    ".gh,Ghana\r"
    ".gi,Gibraltar\r"
    ".gl,Greenland\r"
    ".gm,Gambia\r"
    ".gn,Guinea\r"
    ".gp,Guadeloupe\r"
    ".gq,Equatorial Guinea\r"
    ".gr,Greece\r"
    ".gs,South Georgia and the South Sandwich Islands\r"
    ".gt,Guatemala\r"
    ".gu,Guam\r"
    ".gw,Guinea-Bissau\r"
    ".gy,Guyana\r"
    ".hk,Hong Kong\r"
    ".hm,Heard and McDonald Islands\r"
    ".hn,Honduras\r"
    ".hr,Croatia/Hrvatska\r"
    ".ht,Haiti\r"
    ".hu,Hungary\r"
    ".id,Indonesia\r"
    ".ie,Ireland\r"
    ".il,Israel\r"
    ".im,Isle of Man\r"
    ".in,India\r"
    ".io,British Indian Ocean Territory\r"
    ".iq,Iraq\r"
    ".ir,Iran\r"
    ".is,Iceland\r"
    ".it,Italy\r"
    ".je,Jersey\r"
    ".jm,Jamaica\r"
    ".jo,Jordan\r"
    ".jp,Japan\r"
    ".ke,Kenya\r"
    ".kg,Kyrgyzstan\r"
    ".kh,Cambodia\r"
    ".ki,Kiribati\r"
    ".km,Comoros\r"
    ".kn,Saint Kitts and Nevis\r"
    ".kp,Korea, Democratic People's Republic\r"
    ".kr,Korea, Republic of\r"
    ".kw,Kuwait\r"
    ".ky,Cayman Islands\r"
    ".kz,Kazakhstan\r"
    ".la,Laos\r"
    ".lb,Lebanon\r"
    ".lc,Saint Lucia\r"
    ".li,Liechtenstein\r"
    ".lk,Sri Lanka\r"
    ".lr,Liberia\r"
    ".ls,Lesotho\r"
    ".lt,Lithuania\r"
    ".lu,Luxembourg\r"
    ".lv,Latvia\r"
    ".ly,Libya\r"
    ".ma,Morocco\r"
    ".mc,Monaco\r"
    ".md,Moldova, Republic of\r"
    ".mg,Madagascar\r"
    ".mh,Marshall Islands\r"
    ".mk,Macedonia, Former Yugoslav Republic\r"
    ".ml,Mali\r"
    ".mm,Myanmar\r"
    ".mn,Mongolia\r"
    ".mo,Macau\r"
    ".mp,Northern Mariana Islands\r"
    ".mq,Martinique\r"
    ".mr,Mauritania\r"
    ".ms,Montserrat\r"
    ".mt,Malta\r"
    ".mu,Mauritius\r"
    ".mv,Maldives\r"
    ".mw,Malawi\r"
    ".mx,Mexico\r"
    ".my,Malaysia\r"
    ".mz,Mozambique\r"
    ".na,Namibia\r"
    ".nc,New Caledonia\r"
    ".ne,Niger\r"
    ".nf,Norfolk Island\r"
    ".ng,Nigeria\r"
    ".ni,Nicaragua\r"
    ".nl,Netherlands\r"
    ".no,Norway\r"
    ".np,Nepal\r"
    ".nr,Nauru\r"
    ".nu,Niue\r"
    ".nz,New Zealand\r"
    ".om,Oman\r"
    ".pa,Panama\r"
    ".pe,Peru\r"
    ".pf,French Polynesia\r"
    ".pg,Papua New Guinea\r"
    ".ph,Philippines\r"
    ".pk,Pakistan\r"
    ".pl,Poland\r"
    ".pm,Saint Pierre and Miquelon\r"
    ".pn,Pitcairn Island\r"
    ".pr,Puerto Rico\r"
    ".ps,Palestinian Territories\r"
    ".pt,Portugal\r"
    ".pw,Palau\r"
    ".py,Paraguay\r"
    ".qa,Qatar\r"
    ".re,Reunion\r"
    ".ro,Romania\r"
    ".ru,Russian Federation\r"
    ".rw,Rwanda\r"
    ".sa,Saudi Arabia\r"
    ".sb,Solomon Islands\r"
    ".sc,Seychelles\r"
    ".sd,Sudan\r"
    ".se,Sweden\r"
    ".sg,Singapore\r"
    ".sh,Saint Helena\r"
    ".si,Slovenia\r"
    ".sj,Svalbard and Jan Mayen Islands\r"
    ".sk,Slovakia\r"
    ".sl,Sierra Leone\r"
    ".sm,San Marino\r"
    ".sn,Senegal\r"
    ".so,Somalia\r"
    ".sr,Suriname\r"
    ".st,Sao Tome and Principe\r"
    ".sv,El Salvador\r"
    ".sy,Syria\r"
    ".sz,Swaziland\r"
    ".tc,Turks and Caicos Islands\r"
    ".td,Chad\r"
    ".tf,French Southern Territories\r"
    ".tg,Togo\r"
    ".th,Thailand\r"
    ".tj,Tajikistan\r"
    ".tk,Tokelau\r"
    ".tm,Turkmenistan\r"
    ".tn,Tunisia\r"
    ".to,Tonga\r"
    ".tp,East Timor\r"
    ".tr,Turkey\r"
    ".tt,Trinidad and Tobago\r"
    ".tv,Tuvalu\r"
    ".tw,Taiwan\r"
    ".tz,Tanzania\r"
    ".ua,Ukraine\r"
    ".ug,Uganda\r"
    ".uk,United Kingdom\r"
    ".um,US Minor Outlying Islands\r"
    ".us,USA\r"
    ".uy,Uruguay\r"
    ".uz,Uzbekistan\r"
    ".va,Holy See (City Vatican State)\r"
    ".vc,Saint Vincent and the Grenadines\r"
    ".ve,Venezuela\r"
    ".vg,Virgin Islands (British)\r"
    ".vi,Virgin Islands (USA)\r"
    ".vn,Vietnam\r"
    ".vu,Vanuatu\r"
    ".wf,Wallis and Futuna Islands\r"
    ".ws,Western Samoa\r"
    ".ye,Yemen\r"
    ".yt,Mayotte\r"
    ".yu,Yugoslavia\r"
    ".za,South Africa\r"
    ".zm,Zambia\r"
    ".zw,Zimbabwe";

// The last row has no trailing CR, so there is one more row than there are CRs.
constexpr std::size_t kRowCount = std::count(kText.begin(), kText.end(), '\r') + 1;
// Adding or removing a row stops compilation until this count is changed too.
static_assert(kRowCount == 247);

constexpr std::array<CountryTable::Row, kRowCount> parseRows(std::string_view text)
{
    std::array<CountryTable::Row, kRowCount> rows{};
    for (CountryTable::Row& row : rows) {
        // For the last row, find returns npos and substr takes the rest of the text.
        const std::size_t rowEnd = text.find('\r');
        const std::string_view line = text.substr(0, rowEnd);
        // Only the first comma splits a row, so a name such as "Congo, Republic of" keeps its own
        // comma.
        const std::size_t comma = line.find(',');
        row = {line.substr(0, comma), line.substr(comma + 1)};
        // Removing the whole text after the last row leaves it empty, and the loop stops since it
        // ran once per counted row.
        text.remove_prefix(rowEnd == std::string_view::npos ? text.size() : rowEnd + 1);
    }
    return rows;
}

constexpr auto kRows = parseRows(kText);

constexpr bool isLower(char c)
{
    return c >= 'a' && c <= 'z';
}

// Every key is a dot and lower-case letters, so a host ends with a key exactly
// when its text from the last dot on equals that key: one lookup per host.
constexpr bool keysAreDotAndLetters()
{
    for (const CountryTable::Row& row : kRows) {
        if (row.key.size() < 2 || row.key[0] != '.' || !std::all_of(row.key.begin() + 1, row.key.end(), isLower))
            return false;
    }
    return true;
}
static_assert(keysAreDotAndLetters());

// The generic keys such as ".com" make this 4; findBySuffix rejects any longer suffix before
// copying, so its buffer cannot overflow.
constexpr std::size_t kLongestKey = [] {
    std::size_t longest = 0;
    for (const CountryTable::Row& row : kRows)
        longest = std::max(longest, row.key.size());
    return longest;
}();

// Row index by two-letter key, -1 where the table has none.
constexpr auto kTwoLetterIndex = [] {
    // 676 slots, one for each pair of lower-case letters; int16 is large enough for row indices up
    // to 246.
    std::array<std::int16_t, 26 * 26> index{};
    index.fill(-1);
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (kRows[i].key.size() == 3)
            index[(kRows[i].key[1] - 'a') * 26 + (kRows[i].key[2] - 'a')] = std::int16_t(i);
    }
    return index;
}();

// The rows whose key is not two letters (the generic ones).
constexpr std::size_t kOtherKeyCount =
    std::count_if(kRows.begin(), kRows.end(), [](const CountryTable::Row& row) { return row.key.size() != 3; });
constexpr auto kOtherKeyRows = [] {
    std::array<std::size_t, kOtherKeyCount> rows{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < kRows.size(); ++i) {
        if (kRows[i].key.size() != 3)
            rows[n++] = i;
    }
    return rows;
}();

const CountryTable::Row* findByKey(std::string_view key)
{
    // The leading character is not checked here; the only caller always passes a key that starts
    // with the dot.
    if (key.size() == 3) {
        // Upper-case letters fail here, which makes the lookup case-sensitive: ".DE" finds
        // nothing.
        if (!isLower(key[1]) || !isLower(key[2]))
            return nullptr;
        const int i = kTwoLetterIndex[(key[1] - 'a') * 26 + (key[2] - 'a')];
        return i < 0 ? nullptr : &kRows[i];
    }
    // A linear scan over the generic keys only, a handful of rows.
    for (const std::size_t i : kOtherKeyRows) {
        if (kRows[i].key == key)
            return &kRows[i];
    }
    return nullptr;
}

// The two overloads let one template read bytes and UTF-16 text alike; a byte is widened without
// sign extension.
char16_t unitAt(QByteArrayView text, qsizetype i)
{
    return static_cast<unsigned char>(text[i]);
}

char16_t unitAt(QStringView text, qsizetype i)
{
    return text[i].unicode();
}

template <typename View>
const CountryTable::Row* findBySuffix(View host)
{
    // Example: "proxy.example.de" has its last dot at 13, so the length is 3 and the key is ".de".
    // A host ending in "." gives the key ".", which matches no row.
    const qsizetype dot = host.lastIndexOf('.');
    if (dot < 0 || host.size() - dot > qsizetype(kLongestKey))
        return nullptr;
    std::array<char, kLongestKey> key{};
    const qsizetype length = host.size() - dot;
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t unit = unitAt(host, dot + i);
        // A non-ASCII character cannot occur in any key, so it ends the search rather than being
        // cut to a byte.
        if (unit > 0x7f)
            return nullptr;
        key[i] = char(unit);
    }
    return findByKey({key.data(), std::size_t(length)});
}

} // namespace

std::string_view CountryTable::text()
{
    return kText;
}

std::span<const CountryTable::Row> CountryTable::rows()
{
    // The span refers to the static constexpr array, so it stays valid for the life of the
    // program.
    return kRows;
}

const CountryTable::Row* CountryTable::findByHost(QByteArrayView host)
{
    return findBySuffix(host);
}

const CountryTable::Row* CountryTable::findByHost(QStringView host)
{
    return findBySuffix(host);
}

} // namespace cloakly
