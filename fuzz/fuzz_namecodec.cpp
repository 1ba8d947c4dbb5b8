// libFuzzer target: any bytes as a server's name, read as text in auto mode or one of the
// named character sets (the first byte chooses) and turned back into bytes. Every name comes
// back as it was, also when the text is cut in two and each part encoded on its own, as an
// edit leaves the parts it does not touch.
#include "fuzzsupport.h"
#include "tnamecodec.h"

namespace {

const std::vector<TNameCodec> &Codecs()
{
    static const std::vector<TNameCodec> codecs = [] {
        std::vector<TNameCodec> list{TNameCodec()};
        for (const QString &name : TNameCodec::CharsetNames()) {
            list.emplace_back(name);
            if (list.back().IsAuto())
                std::abort();  // every character set offered must have its converter
        }
        return list;
    }();
    return codecs;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const TNameCodec &codec = Codecs()[data[0] % Codecs().size()];
    const QByteArray name = FuzzBytes(data + 2, size - 2);
    const QString text = codec.Decode(name);
    if (codec.Encode(text) != name) {
        std::fprintf(stderr, "%s: Encode(Decode(name)) is not the name\n", qPrintable(codec.Charset()));
        std::abort();
    }
    // The second byte chooses where to cut; never inside a surrogate pair.
    qsizetype cut = text.size() * data[1] / 255;
    if (cut > 0 && cut < text.size() && text[cut].isLowSurrogate() && text[cut - 1].isHighSurrogate())
        --cut;
    if (codec.Encode(QStringView(text).first(cut)) + codec.Encode(QStringView(text).sliced(cut)) != name) {
        std::fprintf(stderr, "%s: the parts of the text do not encode to the name\n", qPrintable(codec.Charset()));
        std::abort();
    }
    return 0;
}
