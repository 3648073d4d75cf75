// Tests import `act` from "react" as React 19 offers it; on Preact it lives in its test utilities.
// @ts-nocheck -- a module re-export for the test bundler only; the tests see React's types.
export * from "preact/compat";
export { default } from "preact/compat";
export { act } from "preact/test-utils";
