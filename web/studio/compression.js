// The share link's compression, in a chunk of its own that files.js loads
// when a link is first made or opened (only these of fflate's parts).
export { deflateSync, strToU8, Inflate } from "fflate";
