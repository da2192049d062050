#include "image/ImageInfo.h"

#include <algorithm>
#include <cstddef>

#include "pages/PageLayout.h"
#include "pages/PageText.h"

namespace {

constexpr std::size_t BlockBytes = std::size_t{16} << 10;  // a line of the summary
constexpr std::size_t CellBytes = std::size_t{1} << 10;    // a cell of it
constexpr unsigned CellsPerBlock = BlockBytes / CellBytes;

std::string Formatted(const char* Format, unsigned long long Value)
{
  char Text[24];
  std::snprintf(Text, sizeof Text, Format, Value);
  return Text;
}

// "$FC000": addresses as the other messages give them.
std::string Address(std::uint64_t Value)
{
  return Formatted("$%llX", Value);
}

std::string MapLine(const InfoRules& Rules, std::size_t Size)
{
  std::string Line =
      "Map " + Address(Rules.MapStart) + "-" + Address(Rules.MapEnd) + ": " + std::to_string(Size) + " bytes";
  if (Rules.Banked)
    Line += ", pages " + PageNumberText(PageOf(Rules.MapStart)) + "-" + PageNumberText(PageOf(Rules.MapEnd));
  return Line + "\n";
}

// Where a run of processor addresses goes: "page $0C", "refused", and
// whether that page lies outside the map.
std::string PlaceOf(const PageRun& Run, const InfoRules& Rules)
{
  if (!Run.Placed)
    return "refused";
  const bool Inside = Run.Page >= PageOf(Rules.MapStart) && Run.Page <= PageOf(Rules.MapEnd);
  return "page " + PageNumberText(Run.Page) + (Inside ? "" : ", outside the map");
}

// "Processor $0000-$3FFF: $0000-$13FF refused, $1400-$3FFF page $0C".
std::string QuarterLine(const InfoRules& Rules, unsigned Quarter)
{
  std::size_t Count;
  const PageRun* Runs = Rules.Banks.Pages.QuarterRuns(Quarter, Count);
  const std::uint32_t First = Quarter * QuarterBytes;
  std::string Line =
      "Processor " + ProcessorAddressText(First) + "-" + ProcessorAddressText(First + QuarterBytes - 1) + ": ";
  // The window without a -win range: S2 records carry their own page.
  if (First == WindowStart && !Rules.Banks.Pages.WindowIn(Quarter)) {
    return Line + "S2 records give their page; S1 records " + PlaceOf(Runs[0], Rules) + "\n";
  }
  for (std::size_t I = 0; I < Count; ++I) {
    if (Count > 1)
      Line +=
          (I != 0 ? ", " : "") + ProcessorAddressText(Runs[I].First) + "-" + ProcessorAddressText(Runs[I].Last) + " ";
    Line += PlaceOf(Runs[I], Rules);
  }
  return Line + "\n";
}

// The written bytes of one 16 KB block of the image, a KB at a time.
struct BlockTally {
  std::size_t Start = 0;  // its image offset
  std::size_t Written = 0;
  std::size_t Cells[CellsPerBlock] = {};
};

// "Page $0C  $30000-$33FFF  |.....+..........|  4 bytes": a cell is "#"
// when every byte of it in the map was written, "+" when some, "." when
// none, a blank beyond the map's end.
std::string BlockLine(const InfoRules& Rules, const BlockTally& Block, std::size_t Size)
{
  const std::uint64_t First = std::uint64_t{Rules.MapStart} + Block.Start;
  const std::uint64_t Last = std::uint64_t{Rules.MapStart} + std::min(Block.Start + BlockBytes, Size) - 1;
  std::string Cells;
  for (unsigned Cell = 0; Cell < CellsPerBlock; ++Cell) {
    const std::size_t CellStart = Block.Start + Cell * CellBytes;
    const std::size_t InMap = CellStart < Size ? std::min(CellBytes, Size - CellStart) : 0;
    const std::size_t Written = Block.Cells[Cell];
    Cells += InMap == 0 ? ' ' : Written == InMap ? '#' : Written != 0 ? '+' : '.';
  }
  const std::string Head = Rules.Banked ? "Page " + PageNumberText(First >> PageShift) : std::string("Block");
  return Head + "  " + Address(First) + "-" + Address(Last) + "  |" + Cells + "|  " + std::to_string(Block.Written) +
         " bytes\n";
}

// The block lines of every block that holds written bytes, at most
// MaxInfoBlocks of them, then how many more there are; Total gets the
// written bytes of the whole image.
std::string BlockLines(const ImageStore& Image, const InfoRules& Rules, std::size_t& Total)
{
  std::string Lines;
  std::size_t Shown = 0, More = 0;
  BlockTally Block;
  const auto Flush = [&] {
    if (Block.Written == 0)
      return;
    if (Shown++ < MaxInfoBlocks)
      Lines += BlockLine(Rules, Block, Image.Size());
    else
      ++More;
  };
  // Only chunks a record wrote hold written bytes; a chunk lies in one block.
  for (std::size_t Chunk = Image.NextWritten(0); Chunk < Image.ChunkCount(); Chunk = Image.NextWritten(Chunk + 1)) {
    const std::size_t Base = Chunk << ImageStore::ChunkShift;
    if (Base / BlockBytes * BlockBytes != Block.Start) {
      Flush();
      Block = BlockTally{};
      Block.Start = Base / BlockBytes * BlockBytes;
    }
    for (std::size_t Within = 0; Within < Image.ChunkSize(Chunk); Within += CellBytes) {
      const std::size_t Written = Image.WrittenIn(Chunk, Within, std::min(CellBytes, Image.ChunkSize(Chunk) - Within));
      Block.Cells[(Base + Within - Block.Start) / CellBytes] += Written;
      Block.Written += Written;
      Total += Written;
    }
  }
  Flush();
  if (More != 0)
    Lines += "... " + std::to_string(More) + " more blocks with data\n";
  return Lines;
}

}  // namespace

std::string ImageLayoutText(const InfoRules& Rules, std::size_t ImageSize)
{
  std::string Text = MapLine(Rules, ImageSize);
  if (Rules.Banked)
    for (unsigned Quarter = 0; Quarter < Quarters; ++Quarter)
      Text += QuarterLine(Rules, Quarter);
  return Text;
}

std::string ImageBlocksText(const ImageStore& Image, const InfoRules& Rules)
{
  std::size_t Total = 0;
  std::string Text = BlockLines(Image, Rules, Total);
  return Text + "Written: " + std::to_string(Total) + " bytes in " + std::to_string(Rules.PlacedRecords) + " records\n";
}
