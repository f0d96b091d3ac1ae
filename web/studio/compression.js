// The share link's compression, in a chunk of its own that files.js loads
// when a link is first made or opened (only these four of fflate's parts).
export { deflateSync, inflateSync, strToU8, strFromU8 } from "fflate";
