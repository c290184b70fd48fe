// The message writer and reader on their hot paths: every game message is written into a pooled
// writer and every received datagram is walked by a reader, on the network thread and the main
// thread, many times a frame.
#include "transport/message_reader.h"
#include "transport/message_writer.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

namespace {

using transport::MessageReader;
using transport::MessageWriter;
using transport::SendOption;

std::vector<std::uint8_t> Payload(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + 1);
    }
    return bytes;
}

// One datagram of `count` nested messages, each holding `payloadSize` bytes after an int.
std::vector<std::uint8_t> Datagram(int count, std::size_t payloadSize) {
    MessageWriter* writer = MessageWriter::Get(SendOption::Reliable);
    const std::vector<std::uint8_t> payload = Payload(payloadSize);
    for (int i = 0; i < count; ++i) {
        writer->StartMessage(static_cast<std::uint8_t>(i));
        writer->Write(static_cast<std::int32_t>(i));
        writer->Write(std::span<const std::uint8_t>(payload));
        writer->EndMessage();
    }
    std::vector<std::uint8_t> bytes = writer->ToByteArray(true);
    writer->Recycle();
    return bytes;
}

// Clear, then one nested message of the given payload size: what every send of a game message does
// once it holds a writer.
void BM_WriteClear(benchmark::State& state) {
    const std::vector<std::uint8_t> payload = Payload(static_cast<std::size_t>(state.range(0)));
    MessageWriter* writer = MessageWriter::Get(SendOption::Reliable);
    for (auto _ : state) {
        writer->Clear(SendOption::Reliable);
        writer->StartMessage(7);
        writer->Write(std::span<const std::uint8_t>(payload));
        writer->EndMessage();
        benchmark::DoNotOptimize(writer->Bytes().data());
        benchmark::ClobberMemory();
    }
    writer->Recycle();
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_WriteClear)->Arg(64)->Arg(1200);

// The same with the writer taken from and given back to the pool each time, as the request builders do.
void BM_GetWriteRecycle(benchmark::State& state) {
    const std::vector<std::uint8_t> payload = Payload(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        MessageWriter* writer = MessageWriter::Get(SendOption::Reliable);
        writer->StartMessage(7);
        writer->Write(std::span<const std::uint8_t>(payload));
        writer->EndMessage();
        benchmark::DoNotOptimize(writer->Bytes().data());
        writer->Recycle();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_GetWriteRecycle)->Arg(64)->Arg(1200);

// Messages inside messages, as account and voice traffic nest them: `depth` levels, each level
// holding a few fixed fields before the next one opens.
void BM_NestedMessages(benchmark::State& state) {
    const auto depth = static_cast<int>(state.range(0));
    MessageWriter* writer = MessageWriter::Get(SendOption::Reliable);
    for (auto _ : state) {
        writer->Clear(SendOption::Reliable);
        for (int level = 0; level < depth; ++level) {
            writer->StartMessage(static_cast<std::uint8_t>(level));
            writer->Write(static_cast<std::int32_t>(level));
            writer->Write(1.5F);
            writer->Write(static_cast<std::uint8_t>(255));
        }
        for (int level = 0; level < depth; ++level) {
            writer->EndMessage();
        }
        benchmark::DoNotOptimize(writer->Bytes().data());
        benchmark::ClobberMemory();
    }
    writer->Recycle();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * depth);
}
BENCHMARK(BM_NestedMessages)->Arg(1)->Arg(4)->Arg(16);

// Values whose packed form takes 1, 2, 3 and 5 bytes.
std::uint32_t PackedValue(int bytes, int i) {
    switch (bytes) {
    case 1:
        return static_cast<std::uint32_t>(i & 0x7F);
    case 2:
        return 0x80u + static_cast<std::uint32_t>(i & 0x3FFF) % 0x3F80u;
    case 3:
        return 0x4000u + static_cast<std::uint32_t>(i);
    default:
        return 0xF0000000u + static_cast<std::uint32_t>(i);
    }
}

constexpr int kPackedPerIteration = 256;

void BM_WritePacked(benchmark::State& state) {
    const auto bytes = static_cast<int>(state.range(0));
    std::vector<std::uint32_t> values(kPackedPerIteration);
    for (int i = 0; i < kPackedPerIteration; ++i) {
        values[static_cast<std::size_t>(i)] = PackedValue(bytes, i);
    }
    MessageWriter* writer = MessageWriter::Get(SendOption::None);
    for (auto _ : state) {
        writer->Clear(SendOption::None);
        for (std::uint32_t value : values) {
            writer->WritePacked(value);
        }
        benchmark::DoNotOptimize(writer->Bytes().data());
        benchmark::ClobberMemory();
    }
    writer->Recycle();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPackedPerIteration);
}
BENCHMARK(BM_WritePacked)->Arg(1)->Arg(2)->Arg(3)->Arg(5);

void BM_ReadPacked(benchmark::State& state) {
    const auto bytes = static_cast<int>(state.range(0));
    MessageWriter* writer = MessageWriter::Get(SendOption::None);
    for (int i = 0; i < kPackedPerIteration; ++i) {
        writer->WritePacked(PackedValue(bytes, i));
    }
    MessageReader* reader = MessageReader::Get(writer->Bytes());
    writer->Recycle();
    for (auto _ : state) {
        reader->SetPosition(1);
        std::uint32_t sum = 0;
        for (int i = 0; i < kPackedPerIteration; ++i) {
            sum += reader->ReadPackedUInt32();
        }
        benchmark::DoNotOptimize(sum);
    }
    reader->Recycle();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPackedPerIteration);
}
BENCHMARK(BM_ReadPacked)->Arg(1)->Arg(2)->Arg(3)->Arg(5);

// Walking a received datagram: every nested message read as a child, its int read and its payload
// viewed without a copy, as the server message handlers do.
void BM_ReadMessages(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    const auto payloadSize = static_cast<int>(state.range(1));
    const std::vector<std::uint8_t> datagram = Datagram(count, static_cast<std::size_t>(payloadSize));
    MessageReader* reader = MessageReader::Get(datagram);
    for (auto _ : state) {
        reader->SetPosition(3);
        std::int64_t sum = 0;
        while (reader->BytesRemaining() > 0) {
            MessageReader message = reader->ReadMessage();
            sum += message.ReadInt32();
            sum += message.ReadBytesView(payloadSize)[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    reader->Recycle();
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * count);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(datagram.size()));
}
BENCHMARK(BM_ReadMessages)->Args({1, 64})->Args({16, 64})->Args({1, 1200});

// What every receive takes before a datagram arrives: a pooled reader sized for the largest datagram.
void BM_ReceiveReaderGetSized(benchmark::State& state) {
    for (auto _ : state) {
        MessageReader* reader = MessageReader::GetSized(65535);
        benchmark::DoNotOptimize(reader->Buffer());
        reader->Recycle();
    }
}
BENCHMARK(BM_ReceiveReaderGetSized);

} // namespace
