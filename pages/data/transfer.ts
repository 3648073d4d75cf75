// Exports to CSV and imports from it. An import is planned first (nothing written), shown to the
// operator, and written only on confirmation, in one transaction. Imports run to hundreds of
// thousands of rows: files are read record by record with the page given a turn now and then
// (progress shown, Cancel heard), a plan keeps only what the write needs plus the first rows of
// each list for the preview, and the rows go to the bridge directly, not through the builder,
// whose log would print every value.

export { exportBoard, exportHistory, exportPlayers, type CsvFile } from "./transferExport";
export { FileRefused, ImportCancelled, nameKey, nameRefusal, type Watch } from "./importRead";
export {
  planPlayerImport,
  planScoreImport,
  SHOWN,
  storedTime,
  type NameLine,
  type NameSource,
  type PlayerImportPlan,
  type Refusal,
  type Sample,
  type ScoreImportPlan,
  type ScoreLine,
} from "./importPreview";
export { BATCH, importPlayers, importScores } from "./importWrite";
