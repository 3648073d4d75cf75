CREATE TABLE IF NOT EXISTS `settings` (
	`key` text PRIMARY KEY NOT NULL,
	`value` text
);
--> statement-breakpoint
CREATE TABLE IF NOT EXISTS `display_windows` (
	`game` text PRIMARY KEY NOT NULL,
	`monitor` text DEFAULT '' NOT NULL,
	`fullscreen` integer DEFAULT 0 NOT NULL
);
