#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

// A run of bytes of the edited data: `length` bytes from `start` of a source. Source 0 is the table's own
// buffer of added bytes; any other number names an original (a file or a memory block) that the owner reads.
struct Piece {
    uint32_t source = 0;
    uint64_t start = 0;
    uint64_t length = 0;
    bool operator==(const Piece& other) const {
        return source == other.source && start == other.start && length == other.length;
    }
};

// The edited data as a sequence of pieces over unchanging originals and an append-only buffer of added bytes,
// kept in a treap ordered by position with the byte count of every subtree, so that an insert, delete or
// overwrite anywhere costs O(log pieces) and never moves the bytes behind it. Overwrites do not shatter the
// tree: an overwrite inside added bytes writes them in place (no other piece ever shares them), and bytes
// added right after the newest added piece extend it, so typing forwards or a run of overwrites costs one
// piece. Nodes live in one array and are reused, so a piece costs 40 bytes.
class CPieceTable {
public:
    static constexpr uint32_t kAdded = 0;
    // Reads count bytes at offset of an original; the bytes delivered.
    using OriginReader =
        std::function<uint64_t(uint32_t origin, uint64_t offset, unsigned char* destination, uint64_t count)>;

    explicit CPieceTable(OriginReader reader);

    // One piece over the whole of an original (none when size is 0). The added bytes stay: pieces kept
    // elsewhere (the undo history) may still name them.
    void Reset(uint32_t origin, uint64_t size);
    uint64_t Size() const { return nodes_[root_].sum; }
    size_t PieceCount() const { return nodes_.size() - 1 - free_.size(); }
    // The memory the table holds: nodes and added bytes.
    uint64_t MemoryUse() const;

    // The bytes delivered, short only at the end or where an original cannot be read.
    uint64_t Read(uint64_t offset, unsigned char* destination, uint64_t count) const;
    // False when the offset or count is out of range or no memory could be had; nothing changed then.
    bool Insert(uint64_t offset, const unsigned char* source, uint64_t count);
    bool InsertPieces(uint64_t offset, const std::vector<Piece>& pieces);
    bool Erase(uint64_t offset, uint64_t count);
    // What an overwrite replaced, for its undo record: the pieces that held the bytes, in order. A piece of
    // added bytes stands for its bytes, copied in order into `added`, since an overwrite may write added
    // bytes in place; a piece of an original stays valid, as originals never change.
    struct Replaced {
        std::vector<Piece> pieces;
        std::vector<unsigned char> added;
        bool OnlyAdded() const { return added.size() == TotalLength(); }
        uint64_t TotalLength() const;
    };
    // replaced (when given) receives what the bytes were before.
    bool Overwrite(uint64_t offset, const unsigned char* source, uint64_t count,
                   Replaced* replaced = nullptr);
    // The pieces that hold the bytes of a range, cut to it.
    std::vector<Piece> PiecesIn(uint64_t offset, uint64_t count) const;
    // Every piece in order with its position; the walk stops when visit returns false.
    void ForEach(const std::function<bool(uint64_t position, const Piece& piece)>& visit) const;
    // True when the data is exactly one original from its start, as opened: reads may go to it directly.
    bool IsWholeOrigin(uint32_t origin) const {
        const Node& n = nodes_[root_];
        return root_ != 0 && n.left == 0 && n.right == 0 && n.source == origin && n.start == 0;
    }
    // The added bytes, for pieces of source kAdded.
    const unsigned char* Added() const { return added_.data(); }

private:
    struct Node {
        uint64_t start = 0;
        uint64_t length = 0;
        uint64_t sum = 0;
        uint32_t left = 0;
        uint32_t right = 0;
        uint32_t priority = 0;
        uint32_t source = 0;
    };
    struct Split {
        uint32_t left;
        uint32_t right;
    };
    // The nodes, in one block that grows by realloc: a large block is moved by remapping its pages, so
    // growing never copies millions of nodes nor touches their memory twice.
    class NodeArray {
    public:
        NodeArray() = default;
        ~NodeArray() { std::free(data_); }
        NodeArray(const NodeArray&) = delete;
        NodeArray& operator=(const NodeArray&) = delete;
        Node& operator[](uint32_t index) { return data_[index]; }
        const Node& operator[](uint32_t index) const { return data_[index]; }
        size_t size() const { return size_; }
        size_t capacity() const { return capacity_; }
        // Throws std::bad_alloc when no memory can be had, like a vector.
        void reserve(size_t count);
        void push_back(const Node& node) {
            // The index first: making room may move the block.
            const uint32_t index = Append();
            data_[index] = node;
        }
        // One more node at the end, left as it was; its index.
        uint32_t Append() {
            if (size_ == capacity_) {
                reserve(capacity_ < 16 ? 16 : capacity_ + capacity_ / 2);
            }
            if (size_ % kPrefaultNodes == 0) {
                Prefault();
            }
            return static_cast<uint32_t>(size_++);
        }
        // Back to the one empty node 0, with the memory given back.
        void ResetToEmpty();

    private:
        // Pages for the next nodes are asked for in one call rather than met one fault at a time.
        static constexpr size_t kPrefaultNodes = 1 << 15;
        void Prefault();

        Node* data_ = nullptr;
        size_t size_ = 0;
        size_t capacity_ = 0;
    };

    uint32_t NewNode(const Piece& piece);
    void FreeTree(uint32_t node);
    // Inline: it runs several times for every piece cut.
    void Update(uint32_t node) {
        Node& n = nodes_[node];
        n.sum = n.length + nodes_[n.left].sum + nodes_[n.right].sum;
    }
    Split SplitAt(uint32_t node, uint64_t position);
    uint32_t Merge(uint32_t left, uint32_t right);
    bool ExtendLast(uint32_t node, const Piece& piece);
    void ReadTree(uint32_t node, uint64_t base, uint64_t offset, uint64_t count, unsigned char* destination,
                  bool& failed) const;
    void Walk(uint32_t node, uint64_t base, uint64_t from, uint64_t to,
              const std::function<bool(uint64_t, const Piece&)>& visit, bool& stop) const;
    bool InsertTree(uint64_t offset, uint32_t tree);
    uint32_t TakeFirstIfFollowing(uint32_t tree, Node last, uint64_t& taken);
    uint32_t Join(uint32_t left, uint32_t right);
    uint32_t DescendTo(uint64_t offset, uint64_t& within);
    uint32_t SplitNodeAfter(uint64_t keep);
    uint32_t CutOut(uint64_t keep, uint64_t count);
    void PlaceAfter(uint32_t node, uint32_t top);
    bool Record(uint64_t offset, uint64_t count, Replaced* replaced) const;

    OriginReader reader_;
    // Node 0 is the empty tree: its sum stays 0.
    NodeArray nodes_;
    std::vector<uint32_t> free_;
    uint32_t root_ = 0;
    std::vector<unsigned char> added_;
    uint32_t seed_ = 0x9E3779B9u;
    // The nodes from the root down to the one an overwrite works on, reused between overwrites. After an
    // overwrite inside a piece, path_ leads to the rest of that piece, which starts at hintStart_: the next
    // overwrite there (a replace-all walks forwards) needs no walk down the tree. Any other change of the
    // tree forgets it (hintNode_ 0).
    std::vector<uint32_t> path_;
    uint32_t hintNode_ = 0;
    uint64_t hintStart_ = 0;
};
